#pragma once

class QObject;

namespace Quarn {

// Runs the test object as QTest::qExec does. CTest gives a long test
// "-shard K/N" (see quarn_add_tests), and it then runs only the K-th of N
// shares of the test's items: its functions, and each row of a data-driven
// function on its own, taken in turn from the list `-datatags` gives, so
// that N processes side by side run every row once between them, whatever
// rows are added or removed later. With -datatags as well, it lists its
// share's rows as Qt Test lists them, and runs nothing. Other options pass
// on to Qt Test; name no test function beside a shard.
int RunTestObject(QObject &test, int argc, char *argv[]);

} // namespace Quarn
