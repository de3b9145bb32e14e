// A record whose column enum names one column more than its column list
// holds: the build refuses it.
#include "store/StoredRecord.h"

namespace Quarn {

class ColumnMissing : public StoredRecord
{
public:
    enum Column { IdColumn, NameColumn, ForgottenColumn, ColumnCount };

    static const RecordDefinition &Definition()
    {
        static const RecordDefinition definition{
            "MISSING",
            IdColumn,
            KeyRule::Given,
            ColumnsOf<ColumnCount>({{.Name = "Id"}, {.Name = "Name"}})};
        return definition;
    }
};

const RecordDefinition &Probe()
{
    return ColumnMissing::Definition();
}

} // namespace Quarn
