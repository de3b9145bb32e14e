# Helpers shared by every library, test and tool of the project.

# Warnings stop the build by default, so none slips in unnoticed; a build on a
# newer compiler with new warnings can switch this off to get going.
option(QUARN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)

# The heap of the program and of whatever runs its code (tests, benchmarks):
# jemalloc in place of the C library's allocator. A transmission run makes
# and frees a hundred records of fifty values each for every reply, between
# SQLite's page allocations, and the C library's allocator spent a third of
# the program's own time merging and searching its free lists for them.
# The Jet reader keeps the C library's: it runs under an address-space limit,
# and jemalloc reserves address space ahead of use.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
function(quarn_program_heap target)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
endfunction()

# Compile settings every target of ours takes: strings are converted
# explicitly, nothing Qt 6.4 deprecates is used, and no C cast, shadowed
# name or compiler extension passes unnoticed.
function(quarn_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wold-style-cast -Wpedantic)
    if(QUARN_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII
        QT_DISABLE_DEPRECATED_BEFORE=0x060400
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# quarn_add_library(<name> [LIBS <public libs>...] [PRIVATE_LIBS <libs>...])
# One static library per source folder: every .cpp, .h and .ui in the folder
# belongs to it. The target is quarn_<name>, and headers are included as
# "<folder>/<Header>.h" relative to src/. LIBS are what the headers expose
# (a header of the library includes theirs); PRIVATE_LIBS are used by the
# .cpp files only (SQLite in the store, the records in the link), so they do
# not reach the libraries and tests above: each of those links what it
# includes itself.
#
# The layers are enforced here. A library may link only libraries defined
# before it, and the folders are added lowest layer first, so a link to a
# higher layer stops the configuration. And a library does not see src/ as a
# whole: it sees its own folder, the folders of the libraries it links and
# those these expose in turn, so including the header of a higher layer (or of
# a library not linked) fails to compile.
function(quarn_add_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set(target quarn_${name})
    foreach(library IN LISTS ARG_LIBS ARG_PRIVATE_LIBS)
        if(library MATCHES "^quarn_" AND NOT TARGET ${library})
            message(FATAL_ERROR "${target} links ${library}, which is not a lower layer")
        endif()
    endforeach()
    add_library(${target} STATIC ${sources})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT folder MATCHES "^\\.\\.")
        # <build>/layers/<name>/<folder> is a link to the source folder.
        set(layer ${PROJECT_BINARY_DIR}/layers/${name})
        get_filename_component(parent ${layer}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${layer}/${folder} SYMBOLIC)
        target_include_directories(${target} PUBLIC ${layer})
    endif()
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    quarn_target_defaults(${target})
endfunction()

# The environment every test runs in: no display, a fixed time zone with
# summer time, a fixed language for the C library.
set(QUARN_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "TZ=Europe/London"
    "LC_ALL=C.UTF-8"
    "QT_LOGGING_RULES=qt.qpa.*=false")

# quarn_split_test(<Name> <shares>)
# A long test of the calling folder, run as <shares> CTest entries side by
# side instead of one: <folder>/<Name>:<K>/<shares> runs the test with
# "-shard K/<shares>", every <shares>-th of its functions and rows in the
# order Qt Test lists them (see tests/support/TestShard.h), so that rows
# added or removed later fall into some share unasked. A further entry,
# <folder>/<Name>:shares, checks that the shares list every row of the test
# exactly once. Comes before quarn_add_tests in the folder. A share count
# that no inner loop of a table divides (an odd one, better a prime) spreads
# the long rows of a table, which come at a fixed step, over the shares.
function(quarn_split_test name shares)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(TEST ${relative}/${name})
        message(FATAL_ERROR "quarn_split_test(${name}) comes before quarn_add_tests")
    endif()
    set(QUARN_SHARES_${name} ${shares} PARENT_SCOPE)
endfunction()

# quarn_test_entries(<test> <variable>)
# The CTest entries a test runs as: the test itself, or its shares.
function(quarn_test_entries test variable)
    get_property(entries GLOBAL PROPERTY QUARN_ENTRIES_${test})
    if(NOT entries)
        set(entries ${test})
    endif()
    set(${variable} ${entries} PARENT_SCOPE)
endfunction()

# quarn_test_cost(<seconds> <test>...)
# What each test takes on a quiet computer, as its cost (a split test's
# shares share it): ctest -j starts the costliest first, so that no long
# test starts late and runs on alone after the rest. A test without a cost
# counts as short. Set in the folder that adds the tests.
function(quarn_test_cost seconds)
    foreach(test ${ARGN})
        quarn_test_entries(${test} entries)
        list(LENGTH entries count)
        math(EXPR cost "(${seconds} + ${count} - 1) / ${count}")
        set_tests_properties(${entries} PROPERTIES COST ${cost})
    endforeach()
endfunction()

# The CTest entries of one test executable, as quarn_add_tests registers it
# under <test> with the environment given: one, or one a share with the
# check of the shares.
function(quarn_register_test test target environment)
    get_filename_component(name ${test} NAME)
    string(REGEX REPLACE ":.*" "" name ${name})
    if(NOT QUARN_SHARES_${name})
        add_test(NAME ${test} COMMAND ${target})
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
        return()
    endif()
    set(shares ${QUARN_SHARES_${name}})
    set(entries)
    foreach(share RANGE 1 ${shares})
        add_test(NAME ${test}:${share}/${shares} COMMAND ${target} -shard ${share}/${shares})
        list(APPEND entries ${test}:${share}/${shares})
    endforeach()
    set_tests_properties(${entries} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
    set_property(GLOBAL PROPERTY QUARN_ENTRIES_${test} ${entries})
    add_test(NAME ${test}:shares
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/check-shares $<TARGET_FILE:${target}>
            ${shares})
    set_tests_properties(${test}:shares PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()

# quarn_add_tests(LIBS <libs>... [VARIANT <suffix> <VARIABLE=value>])
# Every tst_<Name>.cpp in the calling folder becomes one Qt Test executable,
# registered with CTest under <folder>/<Name> (in shares where the folder
# splits it, see quarn_split_test); with a VARIANT, registered a second time
# as <folder>/<Name>:<suffix>, run with the variable set as well (the tests
# of the server link run against each form of the server double's replies).
function(quarn_add_tests)
    cmake_parse_arguments(ARG "" "" "LIBS;VARIANT" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${relative})
    foreach(source IN LISTS tests)
        get_filename_component(name ${source} NAME_WE)
        set(target ${prefix}_${name})
        add_executable(${target} ${source})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} quarn_testsupport Qt6::Test)
        quarn_program_heap(${target})
        target_compile_definitions(${target} PRIVATE
            QUARN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
        quarn_target_defaults(${target})
        string(REGEX REPLACE "^tst_" "" shortName ${name})
        quarn_register_test(${relative}/${shortName} ${target} "${QUARN_TEST_ENVIRONMENT}")
        if(ARG_VARIANT)
            list(GET ARG_VARIANT 0 suffix)
            list(GET ARG_VARIANT 1 variable)
            quarn_register_test(${relative}/${shortName}:${suffix} ${target}
                "${QUARN_TEST_ENVIRONMENT};${variable}")
        endif()
    endforeach()
endfunction()

# quarn_add_refused_build_test(<test> <probe source> <library> <expected message>)
# Code the build must refuse, with the library it would use: the probe is never
# built with the rest; the test builds it and passes only when the compiler's
# output matches the expected message (a regular expression), so the check
# that refuses it is known to work. The tests build in the build folder
# itself, so they run one at a time.
function(quarn_add_refused_build_test test source library expected)
    string(MAKE_C_IDENTIFIER "quarn_probe_${test}" target)
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${target} PRIVATE ${library})
    quarn_target_defaults(${target})
    add_test(NAME ${test}
        COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${target})
    set_tests_properties(${test} PROPERTIES
        PASS_REGULAR_EXPRESSION "${expected}"
        RESOURCE_LOCK build_folder)
endfunction()
