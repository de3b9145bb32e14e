// A stand-in of the Quarn service on this computer, for trying the program
// without the service: it listens on 127.0.0.1 over plain HTTP (which the
// program accepts for this computer only), prints its address and the party
// ID and password to enter in the set-up wizard, then one line for each
// exchange, until it is ended (Ctrl+C, or the signal `make run DEMO=1`
// sends when the program ends).
//
//     quarn-service-standin [--port <n>] [--party-id <id>] [--password <pw>]
//                           [--enquirers <n>] [--settings <program folder>/quarn.INI]
//
// --settings points the program's settings file at the stand-in: its
// QuarnHost (section QuarnServer) becomes the stand-in's address.

#include "ServiceStandIn.h"
#include "foundation/IProperty.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace Quarn;

namespace {

void PointSettingsAt(const QString &settingsFile, const QString &address)
{
    if (!QFileInfo(settingsFile).isFile())
        throw std::runtime_error("there is no settings file " + settingsFile.toStdString());
    IProperty settings;
    settings.SetINILocation(settingsFile);
    settings.SetProperty(QStringLiteral("QuarnHost"), address, QStringLiteral("QuarnServer"));
    if (settings.HadError())
        throw std::runtime_error("could not write " + settingsFile.toStdString() + ": "
                                 + settings.GetLastErrorDesc().toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A stand-in of the Quarn service on this computer."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The port to listen on (a free one by default)."),
                                  QStringLiteral("n"),
                                  QStringLiteral("0"));
    const QCommandLineOption partyId(QStringLiteral("party-id"),
                                     QStringLiteral("The party ID of the account."),
                                     QStringLiteral("id"),
                                     QStringLiteral("PARTY-DEMO-01"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("The party password of the account."),
                                      QStringLiteral("password"),
                                      QStringLiteral("Standin2026"));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("A program settings file whose QuarnHost is set to this stand-in."),
        QStringLiteral("file"));
    const QCommandLineOption enquirers(
        QStringLiteral("enquirers"),
        QStringLiteral("How many of its enquirers it offers (1 to %1).")
            .arg(ServiceStandIn::EnquirerCount),
        QStringLiteral("n"),
        QString::number(ServiceStandIn::EnquirerCount));
    parser.addOptions({port, partyId, password, enquirers, settings});
    parser.process(application);

    QTextStream out(stdout);
    try {
        bool portIsNumber = false;
        const uint portNumber = parser.value(port).toUInt(&portIsNumber);
        if (!portIsNumber || portNumber > 65535)
            throw std::runtime_error("the port is not a number from 0 to 65535");
        const int enquirerCount = parser.value(enquirers).toInt();
        if (enquirerCount < 1 || enquirerCount > ServiceStandIn::EnquirerCount)
            throw std::runtime_error("the number of enquirers is not from 1 to "
                                     + std::to_string(ServiceStandIn::EnquirerCount));
        const ServiceStandIn::Account account{parser.value(partyId), parser.value(password)};
        ServiceStandIn service(account, enquirerCount, out);
        service.Start(static_cast<quint16>(portNumber));
        if (parser.isSet(settings))
            PointSettingsAt(parser.value(settings), service.Address());

        out << "Quarn service stand-in" << Qt::endl;
        out << "  Party ID:       " << account.partyId << Qt::endl;
        out << "  Party password: " << account.password << Qt::endl;
        if (parser.isSet(settings))
            out << "  QuarnHost set in " << parser.value(settings) << " [QuarnServer]" << Qt::endl;
        out << "Listening at " << service.Address() << Qt::endl;
        return application.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quarn-service-standin: %s\n", error.what());
        return 1;
    }
}
