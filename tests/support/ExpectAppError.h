#pragma once

#include "foundation/AppError.h"

#include <QtTest>

#include <cstdint>

// Runs the call and checks that it raises the AppError with this number,
// source and description.
template<typename Call>
void ExpectAppError(Call call,
                    std::int32_t number,
                    const QString &source,
                    const QString &description)
{
    try {
        call();
        QFAIL("an error was expected");
    } catch (const Quarn::AppError &error) {
        QCOMPARE(error.Number(), number);
        QCOMPARE(error.Source(), source);
        QCOMPARE(error.Description(), description);
    }
}
