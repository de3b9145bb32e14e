/*
 * Builds the endings of messages about a refused import file or folder, naming the account the
 * program runs under and the access it needs.
 */
#include "batch/ImportAccess.h"

#include "platform/Accounts.h"

#include <QDir>

namespace Quarn {

using namespace Qt::StringLiterals;

QString FileAccessToGive(const QString &path, bool namingPath)
{
    const QString owner = OwnerOf(path);
    // An empty owner drops the whole bracketed part, so the sentence still reads on.
    return u"the account "_s + ThisAccountName() + u" can read it"_s
           + (owner.isEmpty() ? QString() : u" (it belongs to the account "_s + owner + u')')
           + u": give that account read access to "_s + (namingPath ? path : u"the file"_s)
           + u" and read, write and search access to its folder, or have the file's producer "
             "leave it readable."_s;
}

QString FolderAccessToGive(const QString &folder, bool namingFolder)
{
    return u"the account "_s + ThisAccountName()
           + u" can open it: give that account read, write and search access to "_s
           + (namingFolder ? QDir::cleanPath(folder) : u"the folder"_s)
           + u" and search access to every folder above it, or give the enquirer an import "
             "folder it can use."_s;
}

} // namespace Quarn
