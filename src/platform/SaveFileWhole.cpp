#include "platform/SaveFileWhole.h"

#include <QSaveFile>

namespace Quarn {

bool CommitWhole(QSaveFile &file)
{
    return file.flush() && file.commit();
}

} // namespace Quarn
