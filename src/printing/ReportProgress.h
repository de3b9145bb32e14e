#pragma once

namespace Quarn {

// How a report body tells its printer how far it has come, and learns that
// the listener wants it to stop.
class ReportProgress
{
public:
    virtual ~ReportProgress() = default;
    // The record about to be printed: the printing event for it.
    virtual void AnnounceRecord() = 0;
    // Moves the count on to the next record, after its event.
    virtual void NextRecord() = 0;
    virtual bool CancelRequested() const = 0;
};

} // namespace Quarn
