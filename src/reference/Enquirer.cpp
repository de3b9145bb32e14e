#include "reference/Enquirer.h"

#include "reference/EnquiryReasons.h"
#include "store/CDataBase.h"

namespace Quarn {

const RecordDefinition &Enquirer::Definition()
{
    // The id is the server's, so an update writes it too.
    static const RecordDefinition definition{
        "ENQUIRER",
        EnquirerIdColumn,
        KeyRule::Given,
        ColumnsOf<ColumnCount>({
            {.Name = "EnquirerId", .Compare = Comparison::NoCase},
            {.Name = "EnqName"},
            {.Name = "IntermediaryId"},
            {.Name = "ExportFolder"},
            {.Name = "ImportFolder"},
            {.Name = "IsDefault", .Type = FieldType::Flag},
            {.Name = "IsEnabled", .Type = FieldType::Flag, .Default = true},
        })};
    return definition;
}

Enquirer::Enquirer()
    : StoredRecord(Definition())
{}

Enquirer::~Enquirer() = default;

std::shared_ptr<EnquiryReasons> Enquirer::EnquiryReasons()
{
    if (!m_reasons) {
        // Held once read whole: a load that failed (the database busy past
        // the wait) is no answer, and the next use reads them again, rather
        // than taking the enquirer for one without reasons.
        auto reasons = std::make_shared<Quarn::EnquiryReasons>();
        reasons->SetDataSource(DataSource());
        reasons->Load(EnquirerId());
        m_reasons = std::move(reasons);
    }
    return m_reasons;
}

bool Enquirer::IsDirty() const
{
    return StoredRecord::IsDirty() || (m_reasons && m_reasons->IsDirty());
}

void Enquirer::LoadByRecordSet(const RecordSet &recordSet)
{
    m_reasons.reset();
    StoredRecord::LoadByRecordSet(recordSet);
}

void Enquirer::BeforeRowWrite(RowAction action)
{
    if (action != RowAction::Delete)
        return;
    // Its reasons and user links go with it, whether loaded or not.
    CDataBase &database = Database();
    database.ExecuteUpdate("DELETE FROM ENQUIRY_REASON WHERE EnquirerId="
                           + Sql::Text(EnquirerId()));
    database.ExecuteUpdate("DELETE FROM USER_ENQUIRER_LINK WHERE EnquirerId="
                           + Sql::Text(EnquirerId()));
}

void Enquirer::AfterRowWrite(RowAction action)
{
    if (action == RowAction::Delete || !m_reasons)
        return;
    m_reasons->SetDataSource(DataSource());
    m_reasons->Apply();
}

} // namespace Quarn
