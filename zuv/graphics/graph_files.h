// The files of a step's graphs. As the step renders a graph, its data object's rows go to a
// data file (graphs/<name>.csv.gz) when they are few (or when every graph's are asked for), and
// the graph is built from its template and drawn to graphs/ as SVG and PNG beside it; both are
// done on threads of their own while the step goes on, one data file and one drawing at a time
// (on a step of several threads the PNG of one drawing is encoded while the next is drawn).
// The templates of many rows read each row as it comes (scene_feed.h), so such a data object
// keeps its rows only as long as they are few enough to be written. Once rows begin for the
// next graph, the data objects drawn before let their rows go (what is still being written or
// drawn keeps them until it is done). After the step each graph lists its drawings and each
// data object names its data file, or says why it has none. Names come from the step, the BY
// group and the graph, so they are the same in every run of a program.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zuv/graphics/feed_thread.h"
#include "zuv/output/delivery.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/progress.h"
#include "zuv/runtime/step.h"

namespace zuv::graphics {

// Data objects of more rows than this have no data file unless every graph's rows are asked for:
// below the units of a study of 100,000, whose clouds (a row per unit) would each add a data
// file of about 0.6 MB and take its output past twice the size of its input.
inline constexpr size_t kFewGraphRows = 50000;

struct DrawnGraphs {
  int drawn = 0;
  std::vector<std::string> unwritten;  // the file names of graphs whose drawings could not be written
  // The file names of graphs given up because memory ran out while their rows came.
  std::vector<std::string> given_up;
  // The data files that could not be written (relative to the output folder), each with the reason.
  std::vector<std::pair<std::string, std::string>> unwritten_data;
  // Memory ran out while a graph was drawn or a data file made: the step fails for want of
  // memory, as it would had the module run out (the lists above then say nothing more).
  bool out_of_memory = false;
};

// A thread that runs tasks one after another in the order they come. A task that comes while
// `room` others wait or run waits for one of them to end. Tasks do not throw.
class TaskThread {
 public:
  explicit TaskThread(size_t room) : room_(room) {}
  ~TaskThread();
  TaskThread(const TaskThread &) = delete;
  TaskThread &operator=(const TaskThread &) = delete;

  void run(std::function<void()> task);
  // Until every task given has run.
  void wait();

 private:
  void loop();

  size_t room_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false, stop_ = false;
  std::thread thread_;  // started with the first task
};

class StepGraphs final : public GraphSink {
 public:
  // Attaches itself to the step's output, unless graphics are off (OPTIONS NOGRAPHICS,
  // --no-graphics): then nothing is drawn or written and the graphs keep their rows. Data files
  // are written by up to `threads` threads; with all_data, every data object has one.
  StepGraphs(Step &step, bool graphics_on, std::string out_dir, int threads = 1, bool all_data = false);
  ~StepGraphs() override;
  StepGraphs(const StepGraphs &) = delete;
  StepGraphs &operator=(const StepGraphs &) = delete;

  // After the step: waits for the drawings and data files still being made, lists them on
  // their graphs and data objects, and tells what was drawn and what could not be written.
  DrawnGraphs finish();

  void rendered(GraphNode &graph) override;
  void next_graph_data() override;
  void graph_data_begun(const std::shared_ptr<GraphDataSet> &data) override;

 private:
  struct Drawing {
    GraphNode *graph;
    std::string stem;
  };
  struct DataFile {
    std::shared_ptr<GraphDataSet> data;
    std::string relative;  // graphs/<stem>.csv.gz
    bool ok = false;
    std::string why;
  };
  // Writes the graph's data files and draws it, on the threads; rendered() is this with the
  // step told when memory runs out.
  void draw_and_write(GraphNode &graph);
  std::string unique_stem(std::string stem);
  // Has the data object's rows written, or says on it why they are not.
  void write_data_file(const std::shared_ptr<GraphDataSet> &data, const std::string &stem);
  std::shared_ptr<const GraphRows> rows_for_drawing(const std::shared_ptr<GraphDataSet> &data);
  void settle_data_files();
  struct Counted;
  struct Told;

  OutputState *output_ = nullptr;
  Progress *progress_ = nullptr;  // told of each graph made and done
  std::string out_dir_;
  int threads_;
  bool all_data_;
  int step_;
  int by_group_ = 0;
  ByValues last_by_;
  std::set<std::string> used_;
  std::vector<std::shared_ptr<GraphDataSet>> holding_;  // drawn data objects still holding their rows
  std::deque<Drawing> drawings_;
  std::deque<DataFile> data_files_;
  size_t settled_ = 0;  // data files whose outcome is on their data object
  DrawnGraphs result_;
  // Set by the tasks; once it is, no further graph is drawn or data file made.
  std::atomic<bool> out_of_memory_{false};
  // Whether a task is to do nothing: memory ran out, or the run was asked to stop.
  bool given_up() const;
  // Last, so that they finish their tasks before anything those use goes; the encoder after the
  // drawer, which hands it the PNG pages (one at a time, so a page waits rather than many pile up).
  TaskThread encoder_{1}, writer_{2}, drawer_{2};
  FeedThread feeder_;  // reads the rows of the graphs of many rows into their feeds
};

// The file name of a graph, without folder and extension.
std::string graph_file_stem(int step_index, int by_group, const GraphNode &graph);

}  // namespace zuv::graphics
