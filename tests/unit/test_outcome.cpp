// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "core/Outcome.h"
#include "core/Result.h"

#include <QTest>

#include <functional>

using Said = std::function<Outcome()>;
// Test table columns keep their values through Qt's meta type system, so the function type is
// declared to it before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Said)

// What a Result said, as an Outcome: its value is checked on its own.
static Outcome said(const Result<int> &result) {
    // A success is turned into a fresh done() and its value is dropped, so the rows can treat a
    // Result like an Outcome. What outcome() gives for a success is checked in
    // aResultHoldsWhatTheStepMade.
    return result.ok() ? Outcome::done() : result.outcome();
}

// The table drives the ways to make a failure through one pair of checks, ok() and reason(); the
// second test covers the values a Result carries.
class TestOutcome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure always has its reason, whichever way it was made; done has none.
    void aFailureAlwaysHasItsReason_data() {
        // A row stores the step, not its outcome: the Outcome is first made when the test function
        // calls the step.
        QTest::addColumn<Said>("step");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        const QString full = QStringLiteral("cannot write a.tsv: No space left on device");
        const QString unknown = QStringLiteral("unknown failure");
        QTest::newRow("done") << Said([] { return Outcome::done(); }) << true << QString();
        // The reason is captured by value because the step runs after this data function has
        // returned. A reference to the local string would dangle by then.
        QTest::newRow("failed") << Said([=] { return Outcome::failed(full); }) << false << full;
        // An empty reason is replaced by a general one, so a failure can be shown to the user
        // without checking for empty text.
        QTest::newRow("failed without a reason")
            << Said([] { return Outcome::failed({}); }) << false << unknown;
        QTest::newRow("all done") << Said([] {
            return Outcome::all({Outcome::done(), Outcome::done()});
        }) << true << QString();
        // The done step between the two failures adds nothing, not even an empty part: the text is
        // "one; two", not "one; ; two".
        QTest::newRow("all: every reason, in order") << Said([] {
            return Outcome::all({Outcome::failed(QStringLiteral("one")), Outcome::done(),
                                 Outcome::failed(QStringLiteral("two"))});
        }) << false << QStringLiteral("one; two");
        QTest::newRow("a result's value")
            << Said([] { return said(Result<int>(7)); }) << true << QString();
        QTest::newRow("a result's failure")
            << Said([=] { return said(Result<int>::failed(full)); }) << false << full;
        QTest::newRow("a result failed without a reason")
            << Said([] { return said(Result<int>::failed({})); }) << false << unknown;
        // The reason must come through the conversion from Outcome to Result unchanged.
        QTest::newRow("a result failed from an outcome")
            << Said([=] { return said(Result<int>(Outcome::failed(full))); }) << false << full;
        // Done is no reason to fail, and no value either.
        QTest::newRow("a result made from done")
            << Said([] { return said(Result<int>(Outcome::done())); }) << false << unknown;
    }
    void aFailureAlwaysHasItsReason() {
        QFETCH(Said, step);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        const Outcome outcome = step();
        QCOMPARE(outcome.ok(), ok);
        QCOMPARE(outcome.reason(), reason);
    }

    void aResultHoldsWhatTheStepMade() {
        // With QString as the value type, a string given to the constructor is the value. A
        // failure's text goes through failed().
        const Result<QString> made(QStringLiteral("run-2"));
        QVERIFY(made.ok());
        QCOMPARE(made.value(), QStringLiteral("run-2"));
        QCOMPARE(made.reason(), QString());
        QVERIFY(made.outcome().ok());
        // A value that is itself "nothing" is still done.
        const Result<std::optional<int>> taken(std::optional<int>{});
        // Success depends on whether a value was given, not on what it is, so an empty optional
        // must not be mistaken for a failure.
        QVERIFY(taken.ok());
        QCOMPARE(taken.value(), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestOutcome)
#include "test_outcome.moc"
