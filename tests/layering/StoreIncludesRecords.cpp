// Code linked with the store sees the store's headers and those below it...
#include "store/CDataBase.h"
// ...but not those of the records, which sit above the store.
#include "records/VQ3.h"
