#pragma once

#include "TestShard.h"

#include <QLocale>
#include <QtTest>

// Every test runs with the same language, so dates and numbers format alike
// on every machine; the time zone and display come from the CTest environment.
#define QUARN_TEST_SETUP()                                                                         \
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom))

// Tests below the screens: no widgets.
#define QUARN_TEST_GUILESS_MAIN(TestClass)                                                         \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QUARN_TEST_SETUP();                                                                        \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return Quarn::RunTestObject(test, argc, argv);                                             \
    }

// Tests of windows and dialogs.
#define QUARN_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QUARN_TEST_SETUP();                                                                        \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return Quarn::RunTestObject(test, argc, argv);                                             \
    }
