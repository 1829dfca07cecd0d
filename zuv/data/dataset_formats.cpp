// The formats data sets are read from. A format adds its reader's line here.
#include "zuv/data/csv_dataset_reader.h"
#include "zuv/data/dataset_reader.h"

namespace zuv {

const std::vector<DatasetFormat> &dataset_formats() {
  static const std::vector<DatasetFormat> formats = {
      {kCsvExtension, make_csv_reader},
  };
  return formats;
}

}  // namespace zuv
