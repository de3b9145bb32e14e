/*
 * Puts a test into the state a transmission starts from by setting program-wide objects (clock,
 * database, user, settings), then lets the test seed records and read back the outcome. The
 * seeding methods write through the shared CurrentDatabase, so they work only while the fixture
 * lives. Log checks read the run held in m_log, while parameter and enquiry checks load afresh
 * from the database. Because the state is shared by the whole process, two fixtures must not be
 * alive at once.
 */
#include "TransmissionFixture.h"

#include "LinkTestText.h"
#include "RecordQueries.h"
#include "link/ImportExportSteps.h"
#include "platform/Clock.h"
#include "records/VQ3.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "store/SysParameters.h"

namespace Quarn {

// The link is built first, as the first member, so its settings are in place before the running
// mode is set on top of them.
TransmissionFixture::TransmissionFixture(RunningMode mode, const LinkSettings &settings)
    : m_link(settings)
{
    Clock::SetNow(Now);
    // Must come before the log is given its data source below, which copies whatever
    // CurrentDatabase holds at that moment.
    CurrentDatabase = m_file.Connect();
    CurrentUser = std::make_shared<User>();
    CurrentUser->SetUserName(UserName);
    ApplicationSettings::Instance().SetProgramRunningMode(mode);
    ApplicationSettings::Instance().SetIsInAutoExecuteMode(mode == RunningMode::Automatic);
    m_log.SetDataSource(CurrentDatabase);
    m_log.BeginLogging(QStringLiteral("COMRUN"), QStringLiteral("Send & Receive"), UserName);
}

// This body runs before the members are destroyed, so the program-wide pointers let go of the
// database while m_file still exists.
TransmissionFixture::~TransmissionFixture()
{
    ImportExportSteps::Reset();
    CurrentUser.reset();
    CurrentDatabase.reset();
    Clock::SetNow(QDateTime());
}

QStringList TransmissionFixture::Lines(qint16 level) const
{
    return LogTexts(m_log, level);
}

// Log positions count from 1: with a count of 3 and five lines logged, positions 4 and 5 are
// returned. A count at or past the end gives an empty list.
QStringList TransmissionFixture::LinesAfter(qsizetype count) const
{
    QStringList texts;
    for (qsizetype position = count + 1; position <= m_log.Count(); ++position)
        texts.append(m_log.Item(position)->EventText());
    return texts;
}

QStringList TransmissionFixture::StepLines(qint16 level) const
{
    QStringList texts = Lines(level);
    texts.removeIf([](const QString &text) {
        return text.startsWith(QLatin1String("Starting connection at "))
               || text.startsWith(QLatin1String("Finished connection at "));
    });
    return texts;
}

// Loading first lets Apply store the other parameters with the values they already had.
void TransmissionFixture::SetBatchSize(qint16 batchSize)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    parameters.SetBatchSize(batchSize);
    parameters.Apply();
}

void TransmissionFixture::SetTrimAsterisk(bool trim)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    parameters.SetTrimAsterisk(trim);
    parameters.Apply();
}

qint32 TransmissionFixture::ControlReferenceCounter()
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    return parameters.VQ3Controlreference();
}

void TransmissionFixture::AddEnquirer(const QString &enquirerId, const QString &name)
{
    Enquirer enquirer;
    enquirer.SetDataSource(CurrentDatabase);
    enquirer.SetEnquirerId(enquirerId);
    enquirer.SetName(name);
    enquirer.Apply();
}

void TransmissionFixture::AddImportingEnquirer(const QString &enquirerId,
                                               const QString &name,
                                               const QString &importFolder)
{
    auto enquirer = std::make_shared<Enquirer>();
    enquirer->SetDataSource(CurrentDatabase);
    enquirer->SetEnquirerId(enquirerId);
    enquirer->SetName(name);
    enquirer->SetImportFolder(importFolder);
    auto reason = std::make_shared<EnquiryReason>();
    reason->SetEnquirerId(enquirerId);
    reason->SetEnquiryCode(QStringLiteral("01PK"));
    reason->SetDescription(QStringLiteral("Parking"));
    reason->SetIsDefault(true);
    reason->SetIsEnabled(true);
    // The reason gets no data source of its own; it is stored through the enquirer's Apply, so it
    // has to be added before that.
    enquirer->EnquiryReasons()->Add(reason);
    enquirer->Apply();
    // Loaded after the Apply so that the new enquirer is included. The list is a snapshot: an
    // enquirer stored later is not in it until this method runs again.
    auto permitted = std::make_shared<Enquirers>();
    permitted->SetDataSource(CurrentDatabase);
    permitted->Load();
    CurrentUser->SetDataSource(CurrentDatabase);
    CurrentUser->ReplaceEnquirers(permitted);
}

std::shared_ptr<VQ3> TransmissionFixture::AddWaitingEnquiry(const QString &vrm,
                                                            const QString &enquiryReference,
                                                            const QDate &dateOfEvent,
                                                            qint32 controlReference,
                                                            const QString &enquirerId)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetDataSource(CurrentDatabase);
    enquiry->SetVRM(vrm);
    enquiry->SetEnquiryReference(enquiryReference);
    enquiry->SetDateOfEvent(dateOfEvent);
    // An event on 14 March gives an enquiry dated 15 March and entered that day at 09:00, which is
    // before the fixture's fixed time of 20 March.
    enquiry->SetDateOfEnquiry(dateOfEvent.addDays(1));
    enquiry->SetWhenEntered(QDateTime(dateOfEvent.addDays(1), QTime(9, 0)));
    enquiry->SetControlReference(controlReference);
    enquiry->SetEnquirerId(enquirerId);
    // The test mode is read at this moment, so a test that changes it must do so before adding the
    // enquiry.
    enquiry->SetIsTest(ApplicationSettings::Instance().RunInTestMode());
    enquiry->Apply();
    return enquiry;
}

std::shared_ptr<VQ3> TransmissionFixture::AddSentEnquiry(const QString &vrm,
                                                         const QString &enquiryReference,
                                                         qint32 controlReference,
                                                         const QString &enquirerId,
                                                         bool autoImport)
{
    // Stored first as waiting, then updated through the same object by the second Apply.
    auto enquiry =
        AddWaitingEnquiry(vrm, enquiryReference, QDate(2024, 3, 14), controlReference, enquirerId);
    enquiry->SetWhenPrepared(Clock::Now());
    enquiry->SetWhenSent(Clock::Now());
    enquiry->SetAutoImport(autoImport);
    enquiry->Apply();
    return enquiry;
}

std::shared_ptr<VQ3> TransmissionFixture::Enquiry(const QString &id)
{
    return LoadedById<VQ3>(CurrentDatabase, id);
}

} // namespace Quarn
