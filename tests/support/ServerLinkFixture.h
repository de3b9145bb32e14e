#pragma once

#include "QuarnServerDouble.h"

#include <QString>
#include <QTemporaryDir>

namespace Quarn {

// The settings an exchange reads, written to the settings file.
struct LinkSettings
{
    QString host{};                  // empty: the double's address
    int timeOutSecs = 30;            // [QuarnServer] QuarnTimeOutSecs
    bool verbose = false;            // [QuarnServer] VerboseConnectionLogging
    bool writeCopies = false;        // the DebugMode flag for "VQ3.XML" and "VQ7.XML"
    bool withoutDeclaration = false; // the DebugMode flag that leaves out the XML declaration
    bool automateImport = false;     // [System] AutomateImport
};

// Everything an exchange with the server double needs, for one test: a
// program folder of its own (settings file, debug copies), the settings
// pointing at a started double, the client-version text and a server account
// that the double also holds. The destructor drops the transport and puts
// the program-wide settings and link sources back.
class ServerLinkFixture
{
public:
    static inline const QString ClientVersion = QStringLiteral("Quarn v1.27 DB v1.21");
    static inline const QString UserName = QStringLiteral("QUARNUSER");
    static inline const QString Password = QStringLiteral("pa&ss<w>rd");

    // Raises std::runtime_error when the folder or the double cannot be set up.
    explicit ServerLinkFixture(const LinkSettings &settings = {});
    ~ServerLinkFixture();
    ServerLinkFixture(const ServerLinkFixture &) = delete;
    ServerLinkFixture &operator=(const ServerLinkFixture &) = delete;

    QuarnServerDouble &Server() { return m_server; }
    QString Folder() const { return m_folder.path(); }

    // Rewrites the settings file and loads it into the program's settings
    // (the run-time flags such as the test mode are kept).
    void Configure(const LinkSettings &settings);
    // The client's exchange times out as soon as the double has read the
    // next request (a Hold script then leaves it unanswered). A time-out of
    // 0 from the start would end the wait after one slice, which on a loaded
    // machine can come before the request has even reached the double. The
    // time-out of 0 stays until RestoreTimeOut: a later exchange that runs
    // with it ends after one slice, answered or not.
    void TimeOutOnceReceived();
    // The time-out from before TimeOutOnceReceived, for the exchanges after
    // the one that timed out.
    void RestoreTimeOut();
    // Requests are signed with this account; the double knows it too.
    void UseAccount(const QString &userName, const QString &password);
    // Requests are signed with the account stored in the program's database
    // (QuarnParameters of CurrentDatabase); the double checks nothing.
    void UseStoredAccount();

private:
    QTemporaryDir m_folder;
    QByteArray m_previousFolder;
    QuarnServerDouble m_server;
    LinkSettings m_settings;
    int m_timeOutSecs = 30;
};

} // namespace Quarn
