/*
 * Makes up keeper answers from two fixed tables; the registration mark does not choose the record.
 * Each enquiry takes the next kind of answer from a repeating list, and the kind decides which
 * keeper is used and whether a notice is added. The answer starts as a bare echo of the enquiry,
 * then receives the keeper and the vehicle at the same table position, with dates reckoned from
 * the date of event. Two counters in the object carry the turns, so the order of the enquiries
 * shapes the answers.
 */
#include "StandInKeepers.h"

#include <QCryptographicHash>
#include <QStringList>

#include <array>

namespace Quarn {

namespace {

// Each field needs a string, "" where there is nothing: UnlessEmpty reads the first character, and
// a field left out of the braces would be a null pointer.
struct Keeper
{
    const char *title;
    const char *surname;
    const char *forename;
    const char *companyName;
    const char *addressLine1;
    const char *addressLine2;
    const char *city;
    const char *postCode;
};

struct Vehicle
{
    const char *make;
    const char *model;
    const char *engine;
    const char *colour;
    const char *taxClass;
    const char *seats;
    // Nine characters, which the eight of SerialOf bring to the 17 of a VIN.
    const char *vinPrefix;
};

// AnswerTo picks records by position: 1 is the company, and the others are listed in its
// PrivateKeepers. A record added at the end is not used until its position is listed there, and
// one inserted earlier shifts the rest.
constexpr std::array Keepers{
    Keeper{"Mrs", "PATEL", "ANITA", "", "14 ORCHARD CLOSE", "WHITCHURCH", "CARDIFF", "CF14 2QT"},
    Keeper{"",
           "",
           "",
           "NORTHGATE FLEET LEASING LTD",
           "UNIT 5 MERIDIAN PARK",
           "",
           "SWINDON",
           "SN5 7XD"},
    Keeper{"Mr", "HUGHES", "GARETH", "", "3 BRYN TERRACE", "MAINDEE", "NEWPORT", "NP20 4LB"},
    Keeper{"Miss", "O'NEILL", "SIOBHAN", "", "FLAT 2", "88 QUEEN STREET", "BRISTOL", "BS1 4JQ"},
    Keeper{"Dr", "OKAFOR", "CHINEDU", "", "27 MILL LANE", "KEYNSHAM", "BRISTOL", "BS31 1DX"},
};

// Runs parallel to Keepers: the vehicle at a position belongs to the keeper at that position, so
// both tables must grow and be reordered together.
constexpr std::array Vehicles{
    Vehicle{"VAUXHALL", "CORSA SE", "1229", "SILVER", "PLG", "5", "W0L0SDL68"},
    Vehicle{"VOLKSWAGEN", "TRANSPORTER T28", "1968", "WHITE", "LGT", "3", "WV1ZZZ7HZ"},
    Vehicle{"FORD", "FIESTA ZETEC", "998", "BLUE", "PLG", "5", "WF0DXXGAK"},
    Vehicle{"TOYOTA", "YARIS ICON", "1496", "RED", "PLG", "5", "VNKKD3D30"},
    Vehicle{"SKODA", "OCTAVIA SE", "1598", "GREY", "DSL", "5", "TMBAG7NE0"},
};

// The kinds of answer, in the order the enquiries get them.
enum class Kind { PrivateKeeper, Company, Scrapped, NoKeeperFound, Exported };
// This array, not the enum, sets the turns; a kind listed twice would come up twice in each round.
constexpr std::array Kinds{
    Kind::PrivateKeeper, Kind::Company, Kind::Scrapped, Kind::NoKeeperFound, Kind::Exported};

// Reads Latin-1, so the tables should keep to ASCII: an accented letter stored as UTF-8 would come
// out as two characters.
QString Text(const char *text)
{
    return QString::fromLatin1(text);
}

OptionalText UnlessEmpty(const char *text)
{
    return *text ? OptionalText(Text(text)) : OptionalText();
}

// Eight characters that stay the same for one registration mark.
QString SerialOf(const QString &vrm)
{
    // The first four bytes of the hash as hex digits. The mark is hashed as it is given, so "ab12"
    // and "AB12" get different serials.
    return QString::fromLatin1(
               QCryptographicHash::hash(vrm.toUtf8(), QCryptographicHash::Sha1).toHex().left(8))
        .toUpper();
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The date of event, or today when the enquiry carries none.
QDate EventDate(const ReceivedEnquiry &enquiry)
{
    // Text in another form, or a day that does not exist such as 30 February, is invalid too and
    // also falls back to today.
    const QDate date = QDate::fromString(enquiry.dateOfEvent, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date : QDate::currentDate();
}

// Empty table fields become unset values rather than empty texts, so a company has no surname and
// a person no company name.
void Describe(ServerKeeperResponse &response, const Keeper &keeper)
{
    response.title = UnlessEmpty(keeper.title);
    response.surname = UnlessEmpty(keeper.surname);
    response.forename = UnlessEmpty(keeper.forename);
    response.companyName = UnlessEmpty(keeper.companyName);
    response.addressLine1 = UnlessEmpty(keeper.addressLine1);
    response.addressLine2 = UnlessEmpty(keeper.addressLine2);
    response.city = UnlessEmpty(keeper.city);
    response.postCode = UnlessEmpty(keeper.postCode);
}

void Describe(ServerKeeperResponse &response,
              const Vehicle &vehicle,
              const ReceivedEnquiry &enquiry)
{
    const QDate event = EventDate(enquiry);
    response.make = Text(vehicle.make);
    response.model = Text(vehicle.model);
    response.engine = Text(vehicle.engine);
    response.colour = Text(vehicle.colour);
    response.taxClass = Text(vehicle.taxClass);
    response.seatingCapacity = Text(vehicle.seats);
    // The serial follows the mark but the prefix follows the vehicle, so a mark asked about twice
    // can get two VINs with the same ending.
    response.vin = Text(vehicle.vinPrefix) + SerialOf(enquiry.vrm);
    // The offsets keep the history in order: first registration, then the change of keeper, then
    // any scrapping or export, which AnswerTo puts days before the event, and last the licence
    // expiry after it.
    response.dateOfFirstRegistration = DateText(event.addYears(-6).addDays(-41));
    response.dateOfChangeOfKeeper = DateText(event.addYears(-2).addDays(-113));
    response.dateOfLicenceExpiry = DateText(event.addMonths(5));
    response.numberOfPreviousKeepers = QStringLiteral("2");
}

// What every answer repeats of the enquiry; no keeper or vehicle yet.
ServerKeeperResponse Bare(const ReceivedEnquiry &enquiry, const QDateTime &dateOfResponseUtc)
{
    // The full answer is made only to take these six fields from it. The others stay at their
    // defaults, so a further field to be echoed must be copied here as well.
    ServerKeeperResponse response = ServerKeeperResponse::AnswerTo(enquiry, dateOfResponseUtc);
    ServerKeeperResponse bare;
    bare.controlReference = response.controlReference;
    bare.dateOfResponse = response.dateOfResponse;
    bare.hardCopyIndicator = response.hardCopyIndicator;
    bare.dateOfEvent = response.dateOfEvent;
    bare.enquiryReference = response.enquiryReference;
    bare.vrm = response.vrm;
    return bare;
}

} // namespace

QList<ServerKeeperResponse> StandInKeepers::AnswerTo(const ReceivedEnquiry &enquiry,
                                                     const QDateTime &dateOfResponseUtc)
{
    // The first enquiry gets position 0, the fifth position 4, and the sixth starts again at 0.
    const Kind kind = Kinds.at(static_cast<std::size_t>(m_answered++) % Kinds.size());
    ServerKeeperResponse response = Bare(enquiry, dateOfResponseUtc);
    if (kind == Kind::NoKeeperFound) {
        response.errors.append(
            ServerError{QStringLiteral("E2200"), QStringLiteral("No trace of VRM at TORV")});
        // Returning here leaves m_privateKeepers alone, so an answer without a keeper uses up no
        // private keeper's turn.
        return {response};
    }
    // The company is the second record; the others take the private
    // keepers in turn.
    constexpr std::size_t Company = 1;
    constexpr std::array<std::size_t, 4> PrivateKeepers{0, 2, 3, 4};
    // A round of five enquiries takes three private keepers out of four, so the pairing of kind
    // and keeper moves on: the first round uses records 0, 2 and 3, and the second 4, 0 and 2. The
    // company does not advance the counter.
    const std::size_t keeper = kind == Kind::Company
                                   ? Company
                                   : PrivateKeepers.at(static_cast<std::size_t>(m_privateKeepers++)
                                                       % PrivateKeepers.size());
    // One index serves both tables; at() throws std::out_of_range if either is too short for it.
    Describe(response, Keepers.at(keeper));
    Describe(response, Vehicles.at(keeper), enquiry);
    // A scrapped or exported vehicle keeps its full keeper and vehicle details; the date and the
    // notice are added to them. Both dates fall before the event, by 9 and 23 days.
    const QDate event = EventDate(enquiry);
    if (kind == Kind::Scrapped) {
        response.dateOfScrapping = DateText(event.addDays(-9));
        response.errors.append(
            ServerError{QStringLiteral("E2201"), QStringLiteral("Vehicle recorded as scrapped")});
    } else if (kind == Kind::Exported) {
        response.dateOfExport = DateText(event.addDays(-23));
        response.errors.append(
            ServerError{QStringLiteral("E2202"), QStringLiteral("Vehicle recorded as exported")});
    }
    return {response};
}

} // namespace Quarn
