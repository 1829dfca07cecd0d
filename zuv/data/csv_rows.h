// The rows of a data set read from a CSV file, laid out from the cells read (a double per
// value) and the text values the parts kept: every byte of a row is written, the numbers, a
// text value padded with blanks to its length and zeros to the end of its room.
#pragma once

#include <vector>

#include "zuv/data/csv_records.h"
#include "zuv/data/dataset.h"
#include "zuv/data/row_store.h"
#include "zuv/data/work_crew.h"

namespace zuv {

// The rows of `ds`, whose variables are the columns of the cells in order. They take the
// cells' memory when it holds them: over the cells when no text value needs more than eight
// bytes, else spread out over them.
RowStore lay_out_rows(RowStore cells, int64_t rows, const std::vector<CsvPart> &parts, const Dataset &ds,
                      WorkCrew &crew);

}  // namespace zuv
