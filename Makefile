# Two commands do everything on a fresh Debian machine:
#   make run    install what is missing, build the program, prepare the program folder, start it
#   make test   install what is missing, build, run every test
# and one more runs the benchmarks (not part of the tests):
#   make bench  build in release with debug information, run every benchmark
# and one installs the program for unattended runs (see the README):
#   make install  build what is installed, install it stripped into PREFIX (/opt/quarn),
#                 with no file capability, setuid or setgid bit on anything

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup configure build test bench run install clean

all: build

setup:
	scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmarks print their figures; they take about twenty minutes and need about
# 2 GB of free space in the temporary folder.
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target quarn_run_benchmarks

# The program runs in run/ (git-ignored), prepared on first use; ARGS go to
# the program: make run ARGS=/unlockadmin. SETUP_COMPLETE=1 marks the set-up
# of run/ complete first. DEMO=1 starts a stand-in of the Quarn service beside
# the program and points run/'s settings at it. Only what the run needs is
# built: the program, the tool that prepares its folder, the help file (and
# the stand-in), not the tests.
RUN_TARGETS = quarn quarn-prepare-folder quarn_help $(if $(DEMO),quarn-service-standin)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	QUARN_SETUP_COMPLETE=$(SETUP_COMPLETE) QUARN_DEMO=$(DEMO) scripts/run-program $(BUILD) -- $(ARGS)

# The program, its Jet reader, the folder tool and the help file, side by
# side in PREFIX, the programs without their debug information; with sudo
# when PREFIX is not yours to write. The list of installed files that the
# install writes into BUILD stays the build folder's owner's, also after an
# install with sudo (or a sudo make install): the next install of that
# account can write it again.
PREFIX ?= /opt/quarn
INSTALL_TARGETS = quarn quarn-jet-reader quarn-prepare-folder quarn_help

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	rm -f $(BUILD)/install_manifest.txt
	if mkdir -p $(PREFIX) 2>/dev/null && [ -w $(PREFIX) ]; then \
		cmake --install $(BUILD) --prefix $(PREFIX) --strip \
		&& { [ "$$(id -u)" -ne 0 ] || chown --reference=$(BUILD) $(BUILD)/install_manifest.txt; }; \
	else \
		sudo cmake --install $(BUILD) --prefix $(PREFIX) --strip \
		&& sudo chown --reference=$(BUILD) $(BUILD)/install_manifest.txt; \
	fi

clean:
	rm -rf $(BUILD)
