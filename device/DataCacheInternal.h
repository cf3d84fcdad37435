// For the tests of the target data cache: pages that cannot be allocated.
#pragma once

// While set, no page of the data cache can be allocated.
void DataCache_FailPageAllocations(bool fail);
