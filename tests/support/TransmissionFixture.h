#pragma once

#include "FreshDatabase.h"
#include "ServerLinkFixture.h"
#include "foundation/ApplicationSettings.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quarn {

class VQ3;

// Everything a transmission step or run needs, for one test: the server
// double behind the settings (ServerLinkFixture), a fresh database as the
// program's, a logged-on user, a log run begun in that database, an empty
// tally, the running mode and the clock fixed at Now. The destructor puts
// the program-wide objects back (and the import and export steps).
class TransmissionFixture
{
public:
    static inline const QString UserName = QStringLiteral("OPERATOR");
    static inline const QDateTime Now{QDate(2024, 3, 20), QTime(10, 15, 30)};

    explicit TransmissionFixture(RunningMode mode = RunningMode::Automatic,
                                 const LinkSettings &settings = {});
    ~TransmissionFixture();
    TransmissionFixture(const TransmissionFixture &) = delete;
    TransmissionFixture &operator=(const TransmissionFixture &) = delete;

    ServerLinkFixture &Link() { return m_link; }
    QuarnServerDouble &Server() { return m_link.Server(); }
    CDataBase &Database() { return *CurrentDatabase; }
    const FreshDatabase &File() const { return m_file; }
    LogLines &Log() { return m_log; }
    TransmissionResults &Results() { return m_results; }

    // The texts of the run's lines of one level, in order.
    QStringList Lines(qint16 level) const;
    // The texts of every line after the first count lines, in order.
    QStringList LinesAfter(qsizetype count) const;
    // The lines of one level without those the transport writes for every
    // exchange ("Starting connection at", "Finished connection at").
    QStringList StepLines(qint16 level) const;

    // System parameters.
    void SetBatchSize(qint16 batchSize);
    void SetTrimAsterisk(bool trim);
    qint32 ControlReferenceCounter();

    // A stored enquirer.
    void AddEnquirer(const QString &enquirerId, const QString &name);
    // A stored enquirer importing from the folder, with a default enquiry
    // reason; the logged-on user is permitted every stored enquirer.
    void AddImportingEnquirer(const QString &enquirerId,
                              const QString &name,
                              const QString &importFolder);
    // A stored enquiry waiting to be sent (in the current test mode), its
    // enquiry date the day before its event.
    std::shared_ptr<VQ3> AddWaitingEnquiry(const QString &vrm,
                                           const QString &enquiryReference,
                                           const QDate &dateOfEvent = QDate(2024, 3, 14),
                                           qint32 controlReference = 0,
                                           const QString &enquirerId = QString());
    // The same, sent under the control reference at the time of the clock.
    std::shared_ptr<VQ3> AddSentEnquiry(const QString &vrm,
                                        const QString &enquiryReference,
                                        qint32 controlReference,
                                        const QString &enquirerId = QString(),
                                        bool autoImport = false);
    // An enquiry read back from the database by its key.
    std::shared_ptr<VQ3> Enquiry(const QString &id);

private:
    ServerLinkFixture m_link;
    FreshDatabase m_file;
    LogLines m_log;
    TransmissionResults m_results;
};

} // namespace Quarn
