#pragma once

#include "store/StoredRecord.h"

#include <QString>

#include <memory>

namespace Quarn {

class EnquiryReasons;

// A party on whose behalf enquiries are raised, a row of ENQUIRER. The
// server gives its id, name, intermediary and default flag; the installation
// adds the import and export folders. It owns its reasons, read on first
// use and saved with it.
class Enquirer : public StoredRecord
{
public:
    enum Column {
        EnquirerIdColumn,
        NameColumn,
        IntermediaryIdColumn,
        ExportFolderColumn,
        ImportFolderColumn,
        IsDefaultColumn,
        IsEnabledColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    Enquirer();
    ~Enquirer() override;

    // The enquirer's reasons: loaded for the current EnquirerId on the first
    // call and then held (not reloaded when the id changes) until the next
    // load of the enquirer. SetDataSource must come first.
    std::shared_ptr<Quarn::EnquiryReasons> EnquiryReasons();

    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    QString Name() const { return TextField(NameColumn); }
    void SetName(const QString &value) { SetField(NameColumn, value); }
    QString IntermediaryId() const { return TextField(IntermediaryIdColumn); }
    void SetIntermediaryId(const QString &value) { SetField(IntermediaryIdColumn, value); }
    // Folders as configured: empty (the program folder), a path, or a path
    // beginning with "+" (inside the program folder).
    QString ExportFolder() const { return TextField(ExportFolderColumn); }
    void SetExportFolder(const QString &value) { SetField(ExportFolderColumn, value); }
    QString ImportFolder() const { return TextField(ImportFolderColumn); }
    void SetImportFolder(const QString &value) { SetField(ImportFolderColumn, value); }
    bool IsDefault() const { return FlagField(IsDefaultColumn); }
    void SetIsDefault(bool value) { SetField(IsDefaultColumn, value); }
    bool IsEnabled() const { return FlagField(IsEnabledColumn); }
    void SetIsEnabled(bool value) { SetField(IsEnabledColumn, value); }
    using StoredRecord::SetIsDeleted;

    // Its own changes, or changes in its loaded reasons: a change to the
    // reasons alone rewrites the enquirer's row too.
    bool IsDirty() const override;

    void LoadByRecordSet(const RecordSet &recordSet) override;

protected:
    bool SavesInOwnLevel() const override { return true; }
    void BeforeRowWrite(RowAction action) override;
    void AfterRowWrite(RowAction action) override;

private:
    std::shared_ptr<Quarn::EnquiryReasons> m_reasons;
};

} // namespace Quarn
