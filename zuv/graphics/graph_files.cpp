#include "zuv/graphics/graph_files.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "zuv/graphics/draw.h"
#include "zuv/graphics/png_file.h"
#include "zuv/graphics/scene_feed.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"
#include "zuv/graphics/text.h"
#include "zuv/output/graph_data_file.h"
#include "zuv/runtime/allocator_arenas.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/optional_thread.h"
#include "zuv/runtime/output_file.h"

namespace fs = std::filesystem;

namespace zuv::graphics {
namespace {

// Letters, digits and underscores only: names from the module never reach outside graphs/.
std::string slug(const std::string &text, size_t limit) {
  std::string out;
  for (const char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
    if (out.size() >= limit) break;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// Through a temporary file beside it, which goes whatever fails: a write, the flush or the rename.
bool write_bytes(const fs::path &path, const std::string &bytes) {
  return !bytes.empty() && write_file_atomically(path.string(), bytes);
}

// Runs a part of a graph's drawing. A part that fails leaves the graph without its drawing (it
// is named as not drawn); memory running out also gives up the step's other drawings.
template <class Part>
void drawing_part(GraphNode &graph, std::atomic<bool> &out_of_memory, const Part &part) {
  try {
    part();
  } catch (const std::bad_alloc &) {
    graph.files.clear();
    out_of_memory.store(true);
  } catch (const std::exception &) {
    graph.files.clear();
  }
}

}  // namespace

TaskThread::~TaskThread() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TaskThread::run(std::function<void()> task) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!thread_.joinable() && !start_optional_thread(thread_, [this] { loop(); })) {
    hold.unlock();
    task();  // no thread to be had: the task runs here
    return;
  }
  changed_.wait(hold, [&] { return tasks_.size() + (busy_ ? 1 : 0) < room_; });
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

void TaskThread::wait() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return tasks_.empty() && !busy_; });
}

void TaskThread::loop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [&] { return stop_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopped, with nothing left
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    hold.unlock();
    task();
    task = nullptr;  // what it holds goes before the next one starts
    give_back_freed_memory();
    hold.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

StepGraphs::StepGraphs(Step &step, bool graphics_on, std::string out_dir, int threads, bool all_data)
    : out_dir_(std::move(out_dir)), threads_(std::clamp(threads, 1, 4)), all_data_(all_data), step_(step.index()) {
  if (!graphics_on) return;
  if (Host *host = Host::current_or_null()) progress_ = &host->progress();
  load_fonts();
  want_drawing_pause(pause_wanted("drawing"));
  output_ = &step.state<OutputState>();
  output_->set_graph_sink(this);
}

StepGraphs::~StepGraphs() {
  drawer_.wait();
  encoder_.wait();
  writer_.wait();
  if (output_ != nullptr && output_->graph_sink() == this) output_->set_graph_sink(nullptr);
}

bool StepGraphs::given_up() const { return out_of_memory_.load() || stop_signal() != 0; }

std::string StepGraphs::unique_stem(std::string stem) {
  const std::string base = stem;
  for (int k = 2; !used_.insert(stem).second; ++k) stem = base + "_" + std::to_string(k);
  return stem;
}

void StepGraphs::write_data_file(const std::shared_ptr<GraphDataSet> &data, const std::string &stem) {
  if (data->out_of_memory) {
    data->file_note = "memory ran out while its rows came";
    return;
  }
  if (data->rows == nullptr || (data->row_count > kFewGraphRows && !all_data_)) {
    data->file_note = "its " + std::to_string(data->row_count) + " rows are more than the " +
                      std::to_string(kFewGraphRows) + " a data file holds unless --graph-data asks for all";
    return;
  }
  DataFile &file = data_files_.emplace_back(DataFile{data, "graphs/" + stem + ".csv.gz", false, {}});
  const std::string path = (fs::path(out_dir_) / file.relative).string();
  // The task keeps the rows until they are written, whatever becomes of the data object's.
  std::shared_ptr<const GraphRows> rows = data->rows;
  writer_.run([this, &file, path, rows, threads = threads_] {
    if (given_up()) return;  // a stopped run ends its step here
    try {
      file.ok = write_graph_data_file(path, file.data->columns, *rows, threads, &file.why);
    } catch (const std::bad_alloc &) {
      out_of_memory_.store(true);
    } catch (const std::exception &e) {
      file.why = e.what();
    }
  });
}

void StepGraphs::settle_data_files() {
  writer_.wait();
  for (; settled_ < data_files_.size(); ++settled_) {
    const DataFile &f = data_files_[settled_];
    if (f.ok) {
      f.data->file = f.relative;
    } else {
      f.data->file_note = f.why;
      result_.unwritten_data.emplace_back(f.relative, f.why);
    }
  }
}

std::shared_ptr<const GraphRows> StepGraphs::rows_for_drawing(const std::shared_ptr<GraphDataSet> &data) {
  if (data->rows == nullptr) {
    // Drawn again after its rows went: they come back from its data file.
    settle_data_files();
    if (data->file.empty()) return nullptr;
    std::optional<GraphRows> rows =
        read_graph_data_file((fs::path(out_dir_) / data->file).string(), data->columns, nullptr);
    if (!rows) return nullptr;
    data->rows = std::make_shared<GraphRows>(std::move(*rows));
  }
  if (std::find(holding_.begin(), holding_.end(), data) == holding_.end()) holding_.push_back(data);
  return data->rows;
}

void StepGraphs::next_graph_data() {
  if (holding_.empty()) return;
  for (const auto &data : holding_) {  // a task still at them keeps its own
    data->rows.reset();
    data->feed.reset();
  }
  holding_.clear();
  give_back_freed_memory();  // of what no task kept
}

void StepGraphs::graph_data_begun(const std::shared_ptr<GraphDataSet> &data) {
  data->feed = feed_for_data_template(data);
  if (data->feed == nullptr) return;
  data->queue = feeder_.queue_for(data->feed, data->columns);
  // What a feed draws from needs its rows kept only for a data file.
  if (!all_data_) data->keep_limit = kFewGraphRows;
}

void StepGraphs::rendered(GraphNode &g) {
  try {
    draw_and_write(g);
  } catch (const std::bad_alloc &) {
    out_of_memory_.store(true);  // the module hears of it too
    throw;
  }
}

// Tells the progress line a graph is done, however its drawing ends.
struct StepGraphs::Told {
  Progress *progress;
  int64_t number;
  bool handed = false;  // to the task that ends the drawing, which tells instead
  Told(Progress *p, int64_t n) : progress(p), number(n) {}
  ~Told() {
    if (!handed && progress != nullptr) progress->graph_done(number);
  }
  Told(const Told &) = delete;
  Told &operator=(const Told &) = delete;
};

// A graph made counts as done on the progress line once drawn, or when it goes without a drawing.
struct StepGraphs::Counted {
  Progress *progress;
  int64_t number;
  bool handed = false;  // to the drawer, which tells when it is done
  explicit Counted(Progress *p) : progress(p), number(p != nullptr ? p->graph_made() : 0) {}
  ~Counted() {
    if (!handed) done();
  }
  Counted(const Counted &) = delete;
  Counted &operator=(const Counted &) = delete;
  void done() const {
    if (progress != nullptr) progress->graph_done(number);
  }
};

void StepGraphs::draw_and_write(GraphNode &g) {
  Counted counted(progress_);
  // BY groups are numbered in the order their output comes.
  if (by_group_ == 0 || g.by != last_by_) {
    ++by_group_;
    last_by_ = g.by;
  }
  g.files.clear();
  const std::string stem = unique_stem(graph_file_stem(step_, by_group_, g));
  const fs::path dir = fs::path(out_dir_) / "graphs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (size_t k = 0; k < g.data.size() && !ec; ++k) {
    const std::shared_ptr<GraphDataSet> &data = g.data[k];
    const bool started =
        std::any_of(data_files_.begin(), data_files_.end(), [&](const DataFile &f) { return f.data == data; });
    if (!started && data->file.empty() && data->file_note.empty())
      write_data_file(data, k == 0 ? stem : unique_stem(stem + "_data" + std::to_string(k + 1)));
  }
  // A template this host does not have draws nothing, and is not missed.
  if (!has_template(g)) return;
  if (!g.data.empty() && g.data.front()->out_of_memory) {
    result_.given_up.push_back(stem);
    return;
  }
  // The scene comes from what read the rows as they came, or from the rows.
  std::shared_ptr<SceneFeed> feed;
  std::shared_ptr<const GraphRows> rows;
  if (!ec && !g.data.empty()) {
    const std::shared_ptr<GraphDataSet> &data = g.data.front();
    feed = std::dynamic_pointer_cast<SceneFeed>(data->feed);
    if (feed != nullptr && feed->graphics_template() != template_name(g)) feed.reset();
    if (feed != nullptr) {
      if (std::find(holding_.begin(), holding_.end(), data) == holding_.end()) holding_.push_back(data);
    } else {
      rows = rows_for_drawing(data);
    }
  }
  Drawing &drawing = drawings_.emplace_back(Drawing{&g, stem});
  if (rows == nullptr && feed == nullptr) return;  // listed as not drawn
  drawer_.run([this, &drawing, dir, rows, feed, progress = progress_, number = counted.number] {
    Told told{progress, number};
    if (given_up()) return;
    GraphNode &graph = *drawing.graph;
    drawing_part(graph, out_of_memory_, [&] {
      std::optional<Scene> scene =
          feed != nullptr ? feed->scene(GraphInput(graph, nullptr)) : build_scene(graph, rows.get());
      if (!scene) return;
      auto page = std::make_shared<DrawnPage>(draw_page(std::move(*scene)));
      if (write_bytes(dir / (drawing.stem + ".svg"), page->svg))
        graph.files.push_back("graphs/" + drawing.stem + ".svg");
      page->svg = std::string();
      // libpng and zlib need no cairo: on a step of several threads the PNG is encoded while
      // cairo draws the next graph. A drawing begun is finished, also when a stop comes meanwhile.
      auto encode = [this, &graph, path = dir / (drawing.stem + ".png"), page] {
        drawing_part(graph, out_of_memory_, [&] {
          if (write_bytes(path, png_file(page->png))) graph.files.push_back("graphs/" + path.filename().string());
        });
      };
      if (threads_ > 1) {
        encoder_.run([encode, progress, number] {
          Told encoded{progress, number};
          encode();
        });
        told.handed = true;
      } else {
        encode();
      }
    });
  });
  counted.handed = true;
}

DrawnGraphs StepGraphs::finish() {
  if (progress_ != nullptr) progress_->graphs_left();  // the line says what the step waits for
  drawer_.wait();
  encoder_.wait();
  settle_data_files();
  result_.out_of_memory = out_of_memory_.load();
  for (const Drawing &d : drawings_) {
    if (d.graph->files.size() == 2) {
      ++result_.drawn;
    } else {
      d.graph->files.clear();
      result_.unwritten.push_back(d.stem);
    }
  }
  drawings_.clear();
  next_graph_data();
  return result_;
}

std::string graph_file_stem(int step_index, int by_group, const GraphNode &graph) {
  std::string stem = "step" + std::to_string(step_index) + "_by" + std::to_string(by_group) + "_";
  const std::string name = slug(graph.name, 40);
  stem += name.empty() ? "graph" : name;
  const std::string desc = slug(graph.description, 40);
  if (!desc.empty()) stem += "_" + desc;
  return stem;
}

}  // namespace zuv::graphics
