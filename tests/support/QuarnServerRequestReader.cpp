/*
 * Checks one client request against the wire protocol and copies its parts into the
 * ReceivedRequest. The raw bytes are decoded, parsed into a tree of Node values, and the tree is
 * then read as root, header and body. The header has to come before the body, because the body's
 * shape depends on the message type and each VQ3 takes its control reference from the header.
 * Departures are appended to the request's violations and reading goes on where it can, so one
 * request may collect several. Malformed XML, a wrong root or a missing header ends the reading
 * early.
 */
#include "QuarnServerRequestReader.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <vector>

namespace Quarn {

// The header's extern declaration gives this const external linkage; without that include it would
// be private to this file and uses elsewhere would not link.
const QString QuarnServerSchemaNamespace =
    QStringLiteral("http://schema.quarn.torv.gov.uk/schema/oxa");

namespace {

// A type outside this list is a violation. The list is wider than what the server state answers:
// SMRequest and SMComplete pass here and are then refused there with QS013.
const QStringList MessageTypes = {
    QStringLiteral("ChangePassword"),
    QStringLiteral("CommsTest"),
    QStringLiteral("VQ3Enquiry"),
    QStringLiteral("VQ7AvailableRequest"),
    QStringLiteral("VQ7Request"),
    QStringLiteral("VQ7Complete"),
    QStringLiteral("DEBRequest"),
    QStringLiteral("DEBComplete"),
    QStringLiteral("SMRequest"),
    QStringLiteral("SMComplete"),
    QStringLiteral("EnquirerRequest"),
    QStringLiteral("SeedDebCtrlRef"),
    QStringLiteral("SeedVQ7CtrlRef"),
};

// Message types whose body is one ControlReference element.
const QStringList ControlReferenceBodies = {
    QStringLiteral("VQ7Request"),
    QStringLiteral("VQ7Complete"),
    QStringLiteral("DEBComplete"),
    QStringLiteral("SMComplete"),
    QStringLiteral("SeedDebCtrlRef"),
    QStringLiteral("SeedVQ7CtrlRef"),
};

// One element of the parsed request. ParseTree fills it while the element is open and moves it
// into its parent when the end tag arrives, so a finished node owns its whole subtree.
struct Node
{
    QString qualifiedName;
    QString namespaceUri;
    // Namespace declarations are not counted here: the XML reader reports them separately, and
    // they go into the namespaces field.
    int attributeCount = 0;
    QXmlStreamNamespaceDeclarations namespaces;
    // Character data directly inside this element, white space included. Text inside a child
    // belongs to the child.
    QString text;
    std::vector<Node> children;
};

// One entry of an expected element sequence. The entry's position in the list given to
// ReadSequence is part of the rule, so reordering a list changes what is accepted.
struct Field
{
    QString name;
    bool required;
};

// Holds a reference to the caller's request and writes results straight into it, so the request
// must outlive the reader.
class Reader
{
public:
    explicit Reader(ReceivedRequest &request)
        : m_request(request)
    {}

    void Read()
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The conversion to QString is what runs the decoder, so hasError() has a meaning only
        // after this line. Bad bytes are recorded as a violation, but the decoded text is still
        // kept and parsed.
        const QString text = decoder.decode(m_request.rawBody);
        m_request.text = text;
        if (decoder.hasError())
            Violation(QStringLiteral("the body is not valid UTF-8"));

        Node root;
        if (!ParseTree(text, root))
            return;
        ReadRoot(root);
    }

private:
    // Records a departure without stopping. The order of the calls matters, since the server state
    // quotes the first violation in its rejection text.
    void Violation(const QString &text) { m_request.violations.append(text); }

    // Builds the tree with an explicit stack: a start tag pushes a node, text goes to the top
    // node, and an end tag pops the node and attaches it to the new top, or makes it the root when
    // the stack is empty. Returns false when the XML is malformed, in which case the tree must not
    // be used.
    bool ParseTree(const QString &text, Node &root)
    {
        QXmlStreamReader reader(text);
        std::vector<Node> open;
        bool haveRoot = false;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                // The reader reports a document start even when there is no XML declaration; an
                // empty version tells the two apart. Without a declaration the checks below have
                // nothing to compare, so they are skipped.
                m_request.hasDeclaration = !reader.documentVersion().isEmpty();
                if (!m_request.hasDeclaration)
                    break;
                if (reader.documentVersion() != QLatin1String("1.0"))
                    Violation(QStringLiteral("the declaration names the version ")
                              + reader.documentVersion().toString());
                if (reader.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive)
                    != 0)
                    Violation(QStringLiteral("the declaration names the encoding ")
                              + reader.documentEncoding().toString());
                if (!reader.isStandaloneDocument())
                    Violation(QStringLiteral("the declaration does not say standalone=\"yes\""));
                break;
            case QXmlStreamReader::StartElement: {
                Node node;
                node.qualifiedName = reader.qualifiedName().toString();
                node.namespaceUri = reader.namespaceUri().toString();
                node.attributeCount = static_cast<int>(reader.attributes().size());
                node.namespaces = reader.namespaceDeclarations();
                if (haveRoot && open.empty())
                    Violation(QStringLiteral("a second root element ") + node.qualifiedName);
                open.push_back(std::move(node));
                break;
            }
            case QXmlStreamReader::Characters:
                if (open.empty())
                    Violation(QStringLiteral("text or white space outside the root element"));
                else
                    open.back().text += reader.text();
                break;
            case QXmlStreamReader::EndElement: {
                // An end tag is reported only for an element that was started, so the stack cannot
                // be empty here.
                Node node = std::move(open.back());
                open.pop_back();
                // This can be judged only at the end tag, because text may also follow the last
                // child. White space counts, so an indented document is reported once for each
                // element that has children; a leaf may hold any text.
                if (!node.children.empty() && !node.text.isEmpty())
                    Violation(QStringLiteral("text or white space between the elements of ")
                              + node.qualifiedName);
                if (open.empty()) {
                    root = std::move(node);
                    haveRoot = true;
                } else {
                    open.back().children.push_back(std::move(node));
                }
                break;
            }
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                Violation(QStringLiteral("unexpected markup: ") + reader.tokenString());
                break;
            default:
                break;
            }
        }
        // The loop also ends on an error, as atEnd() is then true. An empty or cut-off body
        // arrives here as a premature end of the document.
        if (reader.hasError()) {
            Violation(QStringLiteral("not well-formed XML (line %1, column %2): %3")
                          .arg(reader.lineNumber())
                          .arg(reader.columnNumber())
                          .arg(reader.errorString()));
            return false;
        }
        return haveRoot;
    }

    void ReadRoot(const Node &root)
    {
        // Both the literal prefix and the namespace are compared, so the right namespace bound to
        // another prefix is refused too. Nothing below a wrong root is read.
        if (root.qualifiedName != QLatin1String("oxa:QSRequest")
            || root.namespaceUri != QuarnServerSchemaNamespace) {
            Violation(QStringLiteral("the root is ") + root.qualifiedName + QStringLiteral(" in {")
                      + root.namespaceUri + QStringLiteral("}, not oxa:QSRequest"));
            return;
        }
        // Exactly one declaration is allowed. As the oxa prefix has already resolved to the
        // schema's namespace, that one declaration must be xmlns:oxa.
        if (root.attributeCount != 0 || root.namespaces.size() != 1)
            Violation(QStringLiteral("the root carries attributes besides xmlns:oxa"));
        if (root.children.empty()
            || root.children.front().qualifiedName != QLatin1String("RequestHeader")
            || !root.children.front().namespaceUri.isEmpty()) {
            Violation(QStringLiteral("the root does not begin with RequestHeader"));
            return;
        }
        // ReadBody uses the message type and control reference that this call stores, so the two
        // calls cannot be swapped.
        ReadHeader(root.children.front());
        ReadBody(std::vector<Node>(root.children.begin() + 1, root.children.end()));
    }

    // The leaf elements of the parent, which must follow the fields' order,
    // each at most once, the required ones present.
    QHash<QString, QString> ReadSequence(const Node &parent, const QList<Field> &fields)
    {
        QHash<QString, QString> values;
        // Index of the first field that may still appear. It only moves forward, which enforces
        // order and uniqueness together: in the header, after Password (index 4) a TestFlag (index
        // 6) moves it to 7, and a SoftwareClient (index 5) that follows is no longer found.
        qsizetype next = 0;
        for (const Node &child : parent.children) {
            qsizetype found = next;
            while (found < fields.size() && fields.at(found).name != child.qualifiedName)
                ++found;
            if (found == fields.size()) {
                Violation(QStringLiteral("unexpected ") + child.qualifiedName
                          + QStringLiteral(" in ") + parent.qualifiedName
                          + QStringLiteral(" (unknown, repeated or out of order)"));
                // The position is left alone, so one stray element does not spoil the matching of
                // those after it. A required element that comes too late is reported twice, as
                // unexpected here and as lacking below.
                continue;
            }
            next = found + 1;
            if (!child.children.empty() || child.attributeCount != 0
                || !child.namespaceUri.isEmpty())
                Violation(child.qualifiedName + QStringLiteral(" in ") + parent.qualifiedName
                          + QStringLiteral(" is not a plain text element"));
            // The value is stored even if the element was not plain, so a malformed element is not
            // also reported as lacking.
            values.insert(child.qualifiedName, child.text);
        }
        for (const Field &field : fields) {
            if (field.required && !values.contains(field.name))
                Violation(parent.qualifiedName + QStringLiteral(" lacks ") + field.name);
        }
        return values;
    }

    // Reads the header's elements into the request and then checks their values. A missing element
    // gives an empty string, so it can raise a second violation from the value check as well.
    void ReadHeader(const Node &header)
    {
        const QHash<QString, QString> values =
            ReadSequence(header,
                         {
                             {QStringLiteral("MessageTimeStamp"), true},
                             {QStringLiteral("MessageType"), true},
                             {QStringLiteral("MessageVersion"), true},
                             {QStringLiteral("UserName"), true},
                             {QStringLiteral("Password"), true},
                             {QStringLiteral("SoftwareClient"), false},
                             {QStringLiteral("TestFlag"), false},
                             {QStringLiteral("ControlReference"), false},
                         });
        m_request.messageTimeStamp = values.value(QStringLiteral("MessageTimeStamp"));
        m_request.messageType = values.value(QStringLiteral("MessageType"));
        m_request.messageVersion = values.value(QStringLiteral("MessageVersion"));
        m_request.userName = values.value(QStringLiteral("UserName"));
        m_request.password = values.value(QStringLiteral("Password"));
        m_request.hasSoftwareClient = values.contains(QStringLiteral("SoftwareClient"));
        m_request.softwareClient = values.value(QStringLiteral("SoftwareClient"));

        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
        // The pattern fixes the shape and the parse checks the calendar: 2024-13-01T00:00:00Z fits
        // the pattern but has no valid month, while ISODate alone would also take other ISO forms,
        // such as a time with an offset.
        if (!stamp.match(m_request.messageTimeStamp).hasMatch()
            || !QDateTime::fromString(m_request.messageTimeStamp, Qt::ISODate).isValid())
            Violation(QStringLiteral("MessageTimeStamp is not a UTC time YYYY-MM-DDThh:mm:ssZ: ")
                      + m_request.messageTimeStamp);
        if (!MessageTypes.contains(m_request.messageType))
            Violation(QStringLiteral("unknown MessageType ") + m_request.messageType);
        if (m_request.messageVersion != QLatin1String("1.0"))
            Violation(QStringLiteral("MessageVersion is not 1.0: ") + m_request.messageVersion);
        if (m_request.hasSoftwareClient && m_request.softwareClient.isEmpty())
            Violation(QStringLiteral("an empty SoftwareClient element"));

        // The element's presence sets the flag, whatever its text; any text other than "true" is a
        // violation besides.
        if (values.contains(QStringLiteral("TestFlag"))) {
            m_request.testFlag = true;
            if (values.value(QStringLiteral("TestFlag")) != QLatin1String("true"))
                Violation(QStringLiteral("TestFlag holds ")
                          + values.value(QStringLiteral("TestFlag"))
                          + QStringLiteral(" rather than true"));
            if (m_request.messageType == QLatin1String("CommsTest"))
                Violation(QStringLiteral("a CommsTest header carries TestFlag"));
        }

        m_request.hasControlReference = values.contains(QStringLiteral("ControlReference"));
        if (m_request.hasControlReference) {
            const QString text = values.value(QStringLiteral("ControlReference"));
            m_request.controlReference =
                PositiveNumber(text, QStringLiteral("header ControlReference"));
        }
        // The header's control reference belongs to VQ3Enquiry alone and is required there. Other
        // types that need a reference carry it in the body.
        const bool isEnquiry = m_request.messageType == QLatin1String("VQ3Enquiry");
        if (isEnquiry && !m_request.hasControlReference)
            Violation(QStringLiteral("a VQ3Enquiry header lacks ControlReference"));
        if (!isEnquiry && m_request.hasControlReference)
            Violation(QStringLiteral("a ") + m_request.messageType
                      + QStringLiteral(" header carries ControlReference"));
    }

    // Returns the number, or 0 after recording a violation, so 0 never stands for a valid
    // reference.
    qint32 PositiveNumber(const QString &text, const QString &what)
    {
        static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,9}$"));
        bool ok = false;
        const qint32 value = text.toInt(&ok);
        // The pattern refuses what toInt() would accept, such as "007" or "+7". toInt() in turn
        // catches overflow: 9999999999 has ten digits and fits the pattern but exceeds the 32-bit
        // limit of 2147483647.
        if (!digits.match(text).hasMatch() || !ok || value <= 0) {
            Violation(what + QStringLiteral(" is not a whole number above 0: ") + text);
            return 0;
        }
        return value;
    }

    // Picks the rule for the body from the message type: a list of VQ3 elements, one
    // ControlReference, one ChangePassword element, or nothing at all.
    void ReadBody(const std::vector<Node> &body)
    {
        const QString &type = m_request.messageType;
        if (type == QLatin1String("VQ3Enquiry")) {
            if (body.empty())
                Violation(QStringLiteral("a VQ3Enquiry without VQ3 elements"));
            for (const Node &element : body) {
                if (element.qualifiedName != QLatin1String("VQ3")) {
                    Violation(QStringLiteral("unexpected ") + element.qualifiedName
                              + QStringLiteral(" in a VQ3Enquiry body"));
                    // The other elements are still read, so the valid VQ3 entries of a faulty body
                    // reach the request's enquiries.
                    continue;
                }
                ReadEnquiry(element);
            }
            return;
        }
        if (ControlReferenceBodies.contains(type)) {
            if (body.size() != 1 || body.front().qualifiedName != QLatin1String("ControlReference")
                || !body.front().children.empty() || body.front().attributeCount != 0) {
                Violation(QStringLiteral("the body of ") + type
                          + QStringLiteral(" is not one ControlReference element"));
                return;
            }
            m_request.hasBodyControlReference = true;
            // Kept as text, even when it is not a number. The check below is looser than the one
            // for the header: 0 and leading zeros pass, and toInt() guards the 32-bit range, which
            // lets the server state convert the text without checking again.
            m_request.bodyControlReference = body.front().text;
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
            bool ok = false;
            body.front().text.toInt(&ok);
            if (!digits.match(body.front().text).hasMatch() || !ok)
                Violation(QStringLiteral("the body ControlReference is not a whole number: ")
                          + body.front().text);
            return;
        }
        if (type == QLatin1String("ChangePassword")) {
            if (body.size() != 1 || body.front().qualifiedName != QLatin1String("ChangePassword")) {
                Violation(
                    QStringLiteral("the body of ChangePassword is not one ChangePassword element"));
                return;
            }
            const QHash<QString, QString> values =
                ReadSequence(body.front(),
                             {
                                 {QStringLiteral("NewPassword"), true},
                                 {QStringLiteral("ConfirmedPassword"), true},
                             });
            m_request.newPassword = values.value(QStringLiteral("NewPassword"));
            m_request.confirmedPassword = values.value(QStringLiteral("ConfirmedPassword"));
            return;
        }
        // Reached by the types that have no body, such as CommsTest or DEBRequest, and by unknown
        // types, which ReadHeader has already reported.
        if (!body.empty())
            Violation(QStringLiteral("a ") + type + QStringLiteral(" request carries a body"));
    }

    // Turns one VQ3 element into a ReceivedEnquiry and appends it even when it has violations, so
    // the list mirrors the VQ3 elements received, in their order.
    void ReadEnquiry(const Node &element)
    {
        const QHash<QString, QString> values =
            ReadSequence(element,
                         {
                             {QStringLiteral("DateOfEvent"), true},
                             {QStringLiteral("DateOfEnquiry"), true},
                             {QStringLiteral("VRM"), true},
                             {QStringLiteral("EnquirerId"), false},
                             {QStringLiteral("EnquiryCode"), false},
                             {QStringLiteral("EnquiryReference"), false},
                             {QStringLiteral("IntermediaryId"), false},
                             {QStringLiteral("SkipVRMValidation"), false},
                         });
        ReceivedEnquiry enquiry;
        // The enquiries of one message share the header's reference; it is 0 if the header's value
        // was missing or refused.
        enquiry.controlReference = m_request.controlReference;
        enquiry.dateOfEvent = values.value(QStringLiteral("DateOfEvent"));
        enquiry.dateOfEnquiry = values.value(QStringLiteral("DateOfEnquiry"));
        enquiry.vrm = values.value(QStringLiteral("VRM"));
        enquiry.enquirerId = values.value(QStringLiteral("EnquirerId"));
        enquiry.enquiryCode = values.value(QStringLiteral("EnquiryCode"));
        enquiry.enquiryReference = values.value(QStringLiteral("EnquiryReference"));
        enquiry.intermediaryId = values.value(QStringLiteral("IntermediaryId"));
        enquiry.skipVRMValidation = values.contains(QStringLiteral("SkipVRMValidation"));

        for (const QString &name :
             {QStringLiteral("DateOfEvent"), QStringLiteral("DateOfEnquiry")}) {
            const QString date = values.value(name);
            // An absent date has been reported by ReadSequence, and an empty value is passed over
            // here. The parse refuses impossible days: 2024-02-30 has ten characters but is not a
            // date.
            if (!date.isEmpty()
                && (date.size() != 10
                    || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()))
                Violation(name + QStringLiteral(" is not a date YYYY-MM-DD: ") + date);
        }
        for (const QString &name : {QStringLiteral("EnquirerId"),
                                    QStringLiteral("EnquiryCode"),
                                    QStringLiteral("EnquiryReference"),
                                    QStringLiteral("IntermediaryId")}) {
            // The enquiry's fields hold an empty string both for an absent and for an empty
            // element. Only contains() can tell them apart, so the check has to use the map.
            if (values.contains(name) && values.value(name).isEmpty())
                Violation(QStringLiteral("an empty ") + name + QStringLiteral(" element in VQ3"));
        }
        if (enquiry.skipVRMValidation
            && values.value(QStringLiteral("SkipVRMValidation")) != QLatin1String("true"))
            Violation(QStringLiteral("SkipVRMValidation holds ")
                      + values.value(QStringLiteral("SkipVRMValidation")));
        m_request.enquiries.append(enquiry);
    }

    ReceivedRequest &m_request;
};

} // namespace

// Violations are appended to those the request already holds, and fields that the reading does not
// reach keep the values the caller passed in.
void ReadQuarnServerRequest(ReceivedRequest &request)
{
    Reader(request).Read();
}

} // namespace Quarn
