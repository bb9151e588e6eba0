// The table of channel objects behind the exports (channel_table.cpp).
#pragma once

namespace brenlo {

// Closes every channel and empties the table, as it is before the first cpConnectDriver; a test
// program that runs many callers in one process starts each from there.
void emptyChannelTable();

}  // namespace brenlo
