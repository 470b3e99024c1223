#include "reporting/report_pdf_renderer.hpp"

// Layout of a printed report. Everything is measured in PDF points (1/72 inch); Pango works at a
// resolution of 72 so that a font size in points is a size in device units. The page is laid out
// twice: the first pass only measures and counts the pages, the second draws them with "Page N / M"
// known. Both passes take their text from the same typesetter, which lays each distinct text out
// once and keeps its glyphs, so they break lines and pages identically and the drawing pass
// shapes nothing again. The cells of a large table are shaped before the first pass on a few
// threads, each with fonts of its own, and taken into that typesetter with its own fonts.

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <regex>
#include <deque>
#include <exception>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrel::reporting {

namespace {

// How many more helper threads may start before a start fails as when the system has no thread
// left (negative: no limit), and how many starts were refused that way: a test's seam.
std::atomic<int> helper_starts_left{-1};
std::atomic<int> helper_starts_refused{0};

// Starts a thread that helps shape a table.
template <class Function, class... Arguments>
std::thread start_helper_thread(Function&& function, Arguments&&... arguments) {
  for (int left = helper_starts_left.load(); left >= 0;) {
    if (left == 0) {
      ++helper_starts_refused;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    if (helper_starts_left.compare_exchange_weak(left, left - 1)) break;
  }
  return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

// ---- Measures and colours ----

constexpr double kMillimetre = 72.0 / 25.4;
constexpr double kA4Short = 595.2756;
constexpr double kA4Long = 841.8898;
constexpr std::size_t kPortraitMaxColumns = 6;
constexpr double kMarginSide = 12 * kMillimetre;
constexpr double kMarginTop = 12 * kMillimetre;
constexpr double kMarginBottom = 28 * kMillimetre;
constexpr double kFooterDescent = 4 * kMillimetre;
constexpr std::size_t kUnbreakableCellBytes = 200;

constexpr double kBodySize = 8.5;
constexpr double kBalancesBodySize = 9;
constexpr double kCompanySize = 12;
constexpr double kTitleSize = 19;
constexpr double kDescriptionSize = 8;
constexpr double kFooterSize = 7.5;
constexpr double kFooterBrandSize = 8.5;
constexpr double kLogoSize = 4.5 * kMillimetre;

struct Rgb {
  double r, g, b;
};
constexpr Rgb rgb(unsigned hex) {
  return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}
constexpr Rgb kBrandPrimary = rgb(0x2563eb);
constexpr Rgb kBrandStrong = rgb(0x1e40af);
constexpr Rgb kBrandPale = rgb(0xdbeafe);
constexpr Rgb kInk = rgb(0x172b36);
constexpr Rgb kMuted = rgb(0x526575);
constexpr Rgb kRule = rgb(0xcbd5e1);
constexpr Rgb kPanelFill = rgb(0xf3f7ff);
constexpr Rgb kOddRowFill = rgb(0xf8fafc);
constexpr Rgb kWhite = rgb(0xffffff);

constexpr const char* kFontFamilies = "Noto Sans, Noto Sans Arabic";

struct Bilingual {
  const char* fr;
  const char* ar;
  const char* in(bool arabic) const { return arabic ? ar : fr; }
};
constexpr Bilingual kGenerated{"Généré le", "تاريخ الإنشاء"};
constexpr Bilingual kFiltersTitle{"Filtres appliqués", "التصفية المطبقة"};
constexpr Bilingual kNoFilter{"Aucun filtre", "بدون تصفية"};
constexpr Bilingual kTotalsTitle{"Totaux du rapport", "مجاميع التقرير"};
constexpr Bilingual kNoResult{"Aucun résultat", "لا توجد نتائج"};
constexpr Bilingual kNoResultDetail{"Aucune ligne ne correspond aux filtres appliqués.",
                                    "لا توجد أسطر تطابق التصفية المطبقة."};
constexpr Bilingual kPage{"Page", "صفحة"};

// ---- GLib objects ----

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListUnref {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct FontConfigRelease {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// The minus sign has no glyph in the embedded faces: it prints as a hyphen-minus.
std::string printable(std::string_view text) {
  constexpr std::string_view minus = "\u2212";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(minus, at);
    out.append(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    out.push_back('-');
    at = next + minus.size();
  }
  return out;
}

// Arabic durations: each number between isolates, so "2 س 05 د" reads right to left.
std::string isolate_numbers(const std::string& text) {
  static const std::regex number("-?[0-9]+");
  return std::regex_replace(text, number, "\u2066$&\u2069");
}

// ---- Fonts: a private configuration holding the two font files and nothing else ----

class Fonts {
 public:
  static std::unique_ptr<Fonts> load(const std::string& latin, const std::string& arabic) {
    std::unique_ptr<FcConfig, FontConfigRelease> config(FcConfigCreate());
    if (!config) return nullptr;
    for (const auto& file : {latin, arabic}) {
      if (FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str())) != FcTrue) {
        return nullptr;
      }
    }
    GPtr<PangoFontMap> map(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!map || !PANGO_IS_FC_FONT_MAP(map.get())) return nullptr;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map.get()), config.get());
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map.get()), 72.0);
    auto fonts = std::unique_ptr<Fonts>(new Fonts());
    fonts->config_ = std::move(config);
    fonts->map_ = std::move(map);
    return fonts;
  }

  // A context of the given base direction and language.
  GPtr<PangoContext> context(bool rtl, const char* language) const {
    GPtr<PangoContext> context(pango_font_map_create_context(map_.get()));
    pango_cairo_context_set_resolution(context.get(), 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_base_dir(context.get(), rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    pango_context_set_language(context.get(), pango_language_from_string(language));
    return context;
  }

 private:
  Fonts() = default;
  std::unique_ptr<FcConfig, FontConfigRelease> config_;
  GPtr<PangoFontMap> map_;
};

// ---- Text ----

enum class Align { Start, End, Left, Right, Center };

struct TextSpec {
  std::string_view text;  // read while the text is shaped, not kept
  double size = kBodySize;
  Rgb color = kInk;
  bool rtl = false;
  Align align = Align::Left;  // Left, Right and Center are physical; Start and End follow `rtl`
  double width = -1;          // wrap width; negative: one unwrapped paragraph
  std::size_t muted_bytes = 0;  // the first bytes (of the printable text) in the muted colour
};

// Text shaped once and kept: each run's glyphs in page order, left to right, with the run's
// characters grouped cluster by cluster in that same order. Drawn with cairo_show_text_glyphs,
// the PDF gets glyphs that follow one another across the page and a character map (or, for a
// glyph read differently elsewhere, an actual text) per cluster, so a right-to-left word reads
// back whole instead of in pieces: written in logical order, each glyph of an Arabic word moves
// back left of the one before, which text extraction takes for word breaks.
struct ShapedRun {
  PangoFont* source = nullptr;          // the Pango font it was shaped with, held by that typesetter
  cairo_scaled_font_t* font = nullptr;  // held by the Pango font the typesetter keeps
  bool own_colour = false;              // a colour of its own (the muted key of "key: value")
  Rgb colour{};
  std::vector<cairo_glyph_t> glyphs;  // positions from the text's top left corner
  std::string text;
  std::vector<cairo_text_cluster_t> clusters;
};

struct Shaped {
  double width = 0;
  double height = 0;
  std::vector<double> line_bottoms;  // each line's bottom, from the top
  std::vector<ShapedRun> runs;
};

class Typesetter {
 public:
  Typesetter(const Fonts& fonts, bool arabic)
      : ltr_(fonts.context(false, arabic ? "ar" : "fr")),
        rtl_(fonts.context(true, arabic ? "ar" : "fr")),
        ltr_layout_(pango_layout_new(ltr_.get())),
        rtl_layout_(pango_layout_new(rtl_.get())),
        family_(pango_font_description_from_string(kFontFamilies)),
        plain_(pango_attr_list_new()) {
    pango_attr_list_insert(plain_.get(), pango_attr_insert_hyphens_new(FALSE));
    for (PangoLayout* layout : {ltr_layout_.get(), rtl_layout_.get()}) pango_layout_set_auto_dir(layout, FALSE);
  }
  ~Typesetter() {
    for (PangoFont* font : fonts_held_) g_object_unref(font);
  }
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // The text of `spec` shaped, laid out once per distinct text and setting; the colour is given
  // when drawing.
  const Shaped* shape(const TextSpec& spec) {
    // The key is put together in a kept buffer: a text met before costs no allocation.
    key_of(spec, key_);
    if (const auto found = shaped_.find(key_); found != shaped_.end()) return &found->second;
    return &shaped_.emplace(key_, lay_out(spec)).first->second;
  }

  // Shapes the distinct texts of `specs` not met before, shared out between this thread and one
  // thread per typesetter of `helpers` (each with fonts of its own: font maps are not shared
  // between threads). What a helper shapes is then taken in as if shaped here, each run given
  // this typesetter's font of the same face and size: the same glyphs, drawn with the same fonts.
  void shape_ahead(const std::vector<TextSpec>& specs, const std::vector<Typesetter*>& helpers) {
    std::vector<std::pair<std::string, const TextSpec*>> todo;
    std::unordered_set<std::string> queued;
    std::string key;
    for (const TextSpec& spec : specs) {
      key_of(spec, key);
      if (shaped_.count(key) != 0 || !queued.insert(key).second) continue;
      todo.emplace_back(key, &spec);
    }
    const std::size_t parts = std::min(helpers.size() + 1, std::max<std::size_t>(1, todo.size() / kShapesPerThread));
    std::vector<std::vector<Shaped>> shaped(parts);
    std::vector<std::exception_ptr> failures(parts);
    auto share = [&](Typesetter& type, std::size_t part) {
      try {
        for (std::size_t i = part; i < todo.size(); i += parts) shaped[part].push_back(type.lay_out(*todo[i].second));
      } catch (...) {
        failures[part] = std::current_exception();
      }
    };
    // A part whose thread cannot start (no thread or memory left) is shaped on this thread instead,
    // with its helper's fonts, which no other thread is then using.
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
      threads.reserve(parts - 1);
      for (; started < parts; ++started) {
        threads.push_back(start_helper_thread(share, std::ref(*helpers[started - 1]), started));
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    share(*this, 0);
    for (std::size_t part = started; part < parts; ++part) share(*helpers[part - 1], part);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    for (std::size_t part = 0; part < parts; ++part) {
      for (std::size_t n = 0; n < shaped[part].size(); ++n) {
        Shaped& text = shaped[part][n];
        if (part > 0) {
          for (ShapedRun& run : text.runs) adopt(run);
        }
        shaped_.emplace(std::move(todo[part + n * parts].first), std::move(text));
      }
    }
  }

  static double height(const Shaped* text) { return text->height; }
  static double width(const Shaped* text) { return text->width; }

 private:
  // Fewer distinct texts than this for each thread are shaped on the calling thread alone.
  static constexpr std::size_t kShapesPerThread = 512;

  static void key_of(const TextSpec& spec, std::string& key) {
    key.assign(spec.text);
    key.push_back('\0');
    const double numbers[] = {spec.size, spec.width};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.push_back(static_cast<char>(spec.rtl));
    key.push_back(static_cast<char>(spec.align));
    key.append(reinterpret_cast<const char*>(&spec.muted_bytes), sizeof spec.muted_bytes);
  }

  // Gives a run shaped by another typesetter this typesetter's font of the same description.
  void adopt(ShapedRun& run) {
    auto [at, added] = adopted_.try_emplace(run.source, nullptr);
    if (added) {
      std::unique_ptr<PangoFontDescription, FontDescriptionFree> description(
          pango_font_describe_with_absolute_size(run.source));
      PangoFont* own = pango_font_map_load_font(pango_context_get_font_map(ltr_.get()), ltr_.get(), description.get());
      if (!fonts_held_.insert(own).second) g_object_unref(own);
      at->second = own;
    }
    run.source = at->second;
    run.font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(at->second));
  }

  PangoFontDescription* font(double size) {
    auto& description = sized_[size];
    if (!description) {
      description.reset(pango_font_description_copy(family_.get()));
      pango_font_description_set_absolute_size(description.get(), size * PANGO_SCALE);
    }
    return description.get();
  }

  Shaped lay_out(const TextSpec& spec) {
    PangoLayout* layout = spec.rtl ? rtl_layout_.get() : ltr_layout_.get();
    pango_layout_set_font_description(layout, font(spec.size));
    if (spec.muted_bytes > 0) {
      std::unique_ptr<PangoAttrList, AttrListUnref> attributes(pango_attr_list_copy(plain_.get()));
      PangoAttribute* muted = pango_attr_foreground_new(static_cast<guint16>(kMuted.r * 65535),
                                                        static_cast<guint16>(kMuted.g * 65535),
                                                        static_cast<guint16>(kMuted.b * 65535));
      muted->start_index = 0;
      muted->end_index = static_cast<guint>(spec.muted_bytes);
      pango_attr_list_insert(attributes.get(), muted);
      pango_layout_set_attributes(layout, attributes.get());
    } else {
      pango_layout_set_attributes(layout, plain_.get());
    }
    pango_layout_set_width(layout, spec.width >= 0 ? static_cast<int>(spec.width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoAlignment align = PANGO_ALIGN_LEFT;
    switch (spec.align) {
      case Align::Left: align = PANGO_ALIGN_LEFT; break;
      case Align::Right: align = PANGO_ALIGN_RIGHT; break;
      case Align::Center: align = PANGO_ALIGN_CENTER; break;
      case Align::Start: align = spec.rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT; break;
      case Align::End: align = spec.rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT; break;
    }
    pango_layout_set_alignment(layout, align);
    const std::string text = printable(spec.text);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));

    Shaped out;
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout, &width, &height);
    out.width = static_cast<double>(width) / PANGO_SCALE;
    out.height = static_cast<double>(height) / PANGO_SCALE;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      int y0 = 0;
      int y1 = 0;
      pango_layout_iter_get_line_yrange(iter, &y0, &y1);
      out.line_bottoms.push_back(static_cast<double>(y1) / PANGO_SCALE);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    iter = pango_layout_get_iter(layout);
    do {
      if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter)) {
        PangoRectangle logical{};
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        out.runs.push_back(run_of(text.c_str(), run, logical.x, pango_layout_iter_get_baseline(iter)));
      }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return out;
  }

  // One run's glyphs from `x` on the line of `baseline` (Pango units), in page order, and its
  // characters cluster by cluster in the same order.
  ShapedRun run_of(const char* text, const PangoGlyphItem* run, int x, int baseline) {
    const PangoItem* item = run->item;
    const PangoGlyphString* glyphs = run->glyphs;
    const bool backward = (item->analysis.level & 1) != 0;
    ShapedRun out;
    if (fonts_held_.insert(item->analysis.font).second) g_object_ref(item->analysis.font);
    out.source = item->analysis.font;
    out.font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
    for (const GSList* a = item->analysis.extra_attrs; a != nullptr; a = a->next) {
      const auto* attribute = static_cast<const PangoAttribute*>(a->data);
      if (attribute->klass->type != PANGO_ATTR_FOREGROUND) continue;
      const PangoColor& c = reinterpret_cast<const PangoAttrColor*>(attribute)->color;
      out.own_colour = true;
      out.colour = {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0};
    }
    const char* start = text + item->offset;
    const int count = glyphs->num_glyphs;
    out.glyphs.reserve(static_cast<std::size_t>(count));
    out.text.reserve(static_cast<std::size_t>(item->length));
    for (int i = 0; i < count;) {
      const int first_byte = glyphs->log_clusters[i];
      int end = i;
      int drawn = 0;
      for (; end < count && glyphs->log_clusters[end] == first_byte; ++end) {
        const PangoGlyphInfo& g = glyphs->glyphs[end];
        if (g.glyph != PANGO_GLYPH_EMPTY && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0) {
          out.glyphs.push_back({g.glyph, static_cast<double>(x + g.geometry.x_offset) / PANGO_SCALE,
                                static_cast<double>(baseline + g.geometry.y_offset) / PANGO_SCALE});
          ++drawn;
        }
        x += g.geometry.width;
      }
      // The cluster's characters end where the next one in reading order begins.
      const int last_byte = backward ? (i > 0 ? glyphs->log_clusters[i - 1] : item->length)
                                     : (end < count ? glyphs->log_clusters[end] : item->length);
      out.text.append(start + first_byte, static_cast<std::size_t>(last_byte - first_byte));
      out.clusters.push_back({last_byte - first_byte, drawn});
      i = end;
    }
    return out;
  }

  GPtr<PangoContext> ltr_;
  GPtr<PangoContext> rtl_;
  GPtr<PangoLayout> ltr_layout_;
  GPtr<PangoLayout> rtl_layout_;
  std::unique_ptr<PangoFontDescription, FontDescriptionFree> family_;
  std::unique_ptr<PangoAttrList, AttrListUnref> plain_;
  std::map<double, std::unique_ptr<PangoFontDescription, FontDescriptionFree>> sized_;
  std::set<PangoFont*> fonts_held_;
  std::unordered_map<std::string, Shaped> shaped_;
  std::unordered_map<PangoFont*, PangoFont*> adopted_;  // a helper's font, this typesetter's own
  std::string key_;
};

// ---- The page flow ----

struct Geometry {
  double width = kA4Short;
  double height = kA4Long;
  double content_left() const { return kMarginSide; }
  double content_width() const { return width - 2 * kMarginSide; }
  double content_bottom() const { return height - kMarginBottom; }
};

class ReportLayout {
 public:
  ReportLayout(const ReportDocumentData& data, Typesetter& type, const Geometry& page, cairo_t* cr,
               int page_count)
      : d_(data), type_(type), page_(page), cr_(cr), page_count_(page_count) {
    balances_ = d_.code == "leave_balances" && d_.ar;
    body_size_ = balances_ ? kBalancesBodySize : kBodySize;
    block_gap_ = (balances_ ? 4 : 3) * kMillimetre;
  }

  // Shapes every cell of the table before the layout, with the help of `helpers` (see
  // Typesetter::shape_ahead): the layout then finds each cell's text already shaped.
  void shape_table_ahead(const std::vector<Typesetter*>& helpers) {
    widths_ = d_.widths;
    if (widths_.empty() || d_.rows.empty()) return;
    measure_columns();
    std::deque<std::string> isolated;
    std::vector<TextSpec> specs;
    specs.reserve(d_.rows.size() * widths_.size());
    for (const auto& row : d_.rows) {
      for (std::size_t i = 0; i < widths_.size(); ++i) {
        std::string text;
        TextSpec spec = cell_spec(row, i, false, text);
        if (!text.empty()) spec.text = isolated.emplace_back(std::move(text));
        specs.push_back(spec);
      }
    }
    type_.shape_ahead(specs, helpers);
  }

  // Lays the whole document out; answers the number of pages.
  int run() {
    y_ = kMarginTop;
    header();
    filter_panel();
    totals_panel();
    if (d_.rows.empty()) {
      no_result_box();
    } else {
      table();
    }
    footer();
    return page_number_;
  }

 private:
  bool drawing() const { return cr_ != nullptr; }
  double x0() const { return page_.content_left(); }
  double full() const { return page_.content_width(); }
  bool rtl() const { return d_.ar; }

  void set_colour(const Rgb& c) const { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

  // Draws shaped text with its top left corner at (x, y).
  void show(const Shaped* text, double x, double y, const Rgb& colour) {
    if (!drawing()) return;
    for (const ShapedRun& run : text->runs) {
      glyphs_.assign(run.glyphs.begin(), run.glyphs.end());
      for (cairo_glyph_t& glyph : glyphs_) {
        glyph.x += x;
        glyph.y += y;
      }
      cairo_set_scaled_font(cr_, run.font);
      set_colour(run.own_colour ? run.colour : colour);
      cairo_show_text_glyphs(cr_, run.text.data(), static_cast<int>(run.text.size()), glyphs_.data(),
                             static_cast<int>(glyphs_.size()), run.clusters.data(),
                             static_cast<int>(run.clusters.size()), static_cast<cairo_text_cluster_flags_t>(0));
    }
  }

  // Queues shaped text with its top left corner at (x, y) for `flush_text`, which shows runs that
  // follow one another in one font and colour with one call: a table row's cells then cost Cairo
  // one text operation instead of one each. Nothing else may be drawn between the two.
  void queue(const Shaped* text, double x, double y, const Rgb& colour) {
    if (!drawing()) return;
    for (const ShapedRun& run : text->runs) {
      const Rgb& ink = run.own_colour ? run.colour : colour;
      if (!queued_glyphs_.empty() &&
          (run.font != queued_font_ || ink.r != queued_colour_.r || ink.g != queued_colour_.g || ink.b != queued_colour_.b)) {
        flush_text();
      }
      queued_font_ = run.font;
      queued_colour_ = ink;
      for (cairo_glyph_t glyph : run.glyphs) {
        glyph.x += x;
        glyph.y += y;
        queued_glyphs_.push_back(glyph);
      }
      queued_text_.append(run.text);
      queued_clusters_.insert(queued_clusters_.end(), run.clusters.begin(), run.clusters.end());
    }
  }

  void flush_text() {
    if (queued_clusters_.empty()) return;
    cairo_set_scaled_font(cr_, queued_font_);
    set_colour(queued_colour_);
    cairo_show_text_glyphs(cr_, queued_text_.data(), static_cast<int>(queued_text_.size()), queued_glyphs_.data(),
                           static_cast<int>(queued_glyphs_.size()), queued_clusters_.data(),
                           static_cast<int>(queued_clusters_.size()), static_cast<cairo_text_cluster_flags_t>(0));
    queued_glyphs_.clear();
    queued_text_.clear();
    queued_clusters_.clear();
  }

  void fill_rect(double x, double y, double w, double h, const Rgb& colour) const {
    if (!drawing()) return;
    set_colour(colour);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }

  void line(double x1, double y1, double x2, double y2, double width, const Rgb& colour) const {
    if (!drawing()) return;
    set_colour(colour);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }

  void rounded_rect(double x, double y, double w, double h, double r) const {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(cr_, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(cr_, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr_);
  }

  // Ends the page (footer drawn) and starts the next one.
  void next_page() {
    footer();
    if (drawing()) cairo_show_page(cr_);
    ++page_number_;
    y_ = kMarginTop;
  }

  // Starts a new page when `height` does not fit below the cursor (never on an empty page).
  bool make_room(double height) {
    if (y_ + height <= page_.content_bottom() || y_ <= kMarginTop) return false;
    next_page();
    return true;
  }

  // A paragraph across the content width, in the document's direction unless told otherwise.
  double paragraph(const std::string& text, double size, const Rgb& colour, double gap_after) {
    auto layout = type_.shape({text, size, colour, rtl(), Align::Start, full()});
    const double h = Typesetter::height(layout);
    make_room(h);
    show(layout, x0(), y_, colour);
    y_ += h + gap_after;
    return h;
  }

  // "key: value", the key muted; the value left to right, or in the document's direction for dates.
  // (Values carry their own isolates, so the paragraph keeps the document's direction.)
  const Shaped* metadata(const std::string& key, const std::string& value, double width) {
    const std::string text = key + ": " + value;
    TextSpec spec{text, body_size_, kInk, rtl(), Align::Start, width};
    spec.muted_bytes = printable(key).size();
    return type_.shape(spec);
  }

  void header() {
    paragraph(d_.company_display, kCompanySize, kInk, 3 * kMillimetre);
    {
      auto layout = type_.shape({d_.title, kTitleSize, kBrandStrong, rtl(), Align::Start, full()});
      const double h = Typesetter::height(layout);
      show(layout, x0(), y_, kBrandStrong);
      if (drawing()) {
        const std::string target = "page=1 pos=[" + std::to_string(x0()) + " " + std::to_string(y_) + "]";
        cairo_pdf_surface_add_outline(cairo_get_target(cr_), CAIRO_PDF_OUTLINE_ROOT, d_.title.c_str(), target.c_str(),
                                      CAIRO_PDF_OUTLINE_FLAG_OPEN);
      }
      y_ += h + 1 * kMillimetre;
    }
    paragraph(d_.description, kDescriptionSize, kMuted, 2 * kMillimetre);
    {
      auto layout = metadata(kGenerated.in(rtl()), d_.generated, full());
      const double h = Typesetter::height(layout);
      show(layout, x0(), y_, kInk);
      y_ += h + 2 * kMillimetre;
    }
    line(x0(), y_, x0() + full(), y_, 1.2, kBrandPrimary);
    y_ += 0.6 + block_gap_;
  }

  // A grid of "key: value" entries; `columns` equal columns, physical order mirrored in Arabic.
  std::vector<std::vector<const Shaped*>> grid(const std::vector<std::vector<std::string>>& entries,
                                                   std::size_t columns, double gutter, double width,
                                                   const std::vector<bool>* duration) {
    const double cell = (width - gutter * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    std::vector<std::vector<const Shaped*>> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i % columns == 0) rows.emplace_back();
      const auto& entry = entries[i];
      const std::string value = entry.size() > 1 ? entry[1] : "";
      std::string shown = value;
      if (duration != nullptr && i < duration->size() && (*duration)[i] && rtl()) shown = isolate_numbers(value);
      rows.back().push_back(metadata(entry.empty() ? "" : entry[0], shown, cell));
    }
    return rows;
  }

  double grid_height(const std::vector<std::vector<const Shaped*>>& rows, double gutter) const {
    double h = 0;
    for (const auto& row : rows) {
      double tallest = 0;
      for (const auto& layout : row) tallest = std::max(tallest, Typesetter::height(layout));
      h += tallest;
    }
    if (!rows.empty()) h += gutter * static_cast<double>(rows.size() - 1);
    return h;
  }

  void draw_grid(const std::vector<std::vector<const Shaped*>>& rows, std::size_t columns, double gutter,
                 double x, double width, double y) {
    const double cell = (width - gutter * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    for (const auto& row : rows) {
      double tallest = 0;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const double offset = static_cast<double>(c) * (cell + gutter);
        const double cx = rtl() ? x + width - offset - cell : x + offset;
        show(row[c], cx, y, kInk);
        tallest = std::max(tallest, Typesetter::height(row[c]));
      }
      y += tallest + gutter;
    }
  }

  void filter_panel() {
    const double inset = 7;
    const double inner = full() - 2 * inset;
    auto title = type_.shape({kFiltersTitle.in(rtl()), body_size_, kBrandStrong, rtl(), Align::Start, inner});
    auto count = type_.shape({d_.count, body_size_, kInk, rtl(), Align::Start, inner});
    const std::size_t columns = d_.columns.size() > kPortraitMaxColumns ? 2 : 1;
    const double gutter = 2 * kMillimetre;
    auto rows = grid(d_.filters, columns, gutter, inner, nullptr);
    const Shaped* none = nullptr;
    double body = 0;
    if (d_.filters.empty()) {
      none = type_.shape({kNoFilter.in(rtl()), body_size_, kInk, rtl(), Align::Start, inner});
      body = Typesetter::height(none);
    } else {
      body = grid_height(rows, gutter);
    }
    const double h = inset + Typesetter::height(title) + kMillimetre + body + kMillimetre +
                     Typesetter::height(count) + inset;
    make_room(h);
    if (drawing()) {
      set_colour(kPanelFill);
      rounded_rect(x0(), y_, full(), h, 3);
      cairo_fill(cr_);
    }
    double y = y_ + inset;
    show(title, x0() + inset, y, kBrandStrong);
    y += Typesetter::height(title) + kMillimetre;
    if (none) {
      show(none, x0() + inset, y, kInk);
    } else {
      draw_grid(rows, columns, gutter, x0() + inset, inner, y);
    }
    y += body + kMillimetre;
    show(count, x0() + inset, y, kInk);
    y_ += h + block_gap_;
  }

  void totals_panel() {
    if (d_.totals.empty()) return;
    const double inset = 8;
    const double inner = full() - 2 * inset;
    auto title = type_.shape({kTotalsTitle.in(rtl()), body_size_, kBrandStrong, rtl(), Align::Start, inner});
    const std::size_t columns = balances_ ? 2 : (d_.columns.size() > kPortraitMaxColumns ? 3 : 2);
    const double gutter = (balances_ ? 4 : 3) * kMillimetre;
    auto rows = grid(d_.totals, columns, gutter, inner, &d_.total_minutes);
    const double h = inset + Typesetter::height(title) + kMillimetre + grid_height(rows, gutter) + inset;
    make_room(h);
    fill_rect(x0(), y_, full(), h, kPanelFill);
    line(x0(), y_ + 0.5, x0() + full(), y_ + 0.5, 1, kBrandPrimary);
    show(title, x0() + inset, y_ + inset, kBrandStrong);
    draw_grid(rows, columns, gutter, x0() + inset, inner, y_ + inset + Typesetter::height(title) + kMillimetre);
    y_ += h + block_gap_;
  }

  void no_result_box() {
    const double inset = 12;
    const double inner = full() - 2 * inset;
    auto title = type_.shape({kNoResult.in(rtl()), body_size_, kInk, rtl(), Align::Start, inner});
    auto detail = type_.shape({kNoResultDetail.in(rtl()), body_size_, kMuted, rtl(), Align::Start, inner});
    const double h = inset + Typesetter::height(title) + Typesetter::height(detail) + inset;
    make_room(h);
    if (drawing()) {
      set_colour(kRule);
      cairo_set_line_width(cr_, 0.5);
      cairo_rectangle(cr_, x0(), y_, full(), h);
      cairo_stroke(cr_);
    }
    show(title, x0() + inset, y_ + inset, kInk);
    show(detail, x0() + inset, y_ + inset + Typesetter::height(title), kMuted);
    y_ += h;
  }

  // ---- The table ----

  double cell_inset_x() const { return 4; }
  double cell_inset_y() const { return balances_ ? 6 : 5; }

  // Physical left edge and width of column i (the first column on the right in Arabic).
  std::pair<double, double> column_box(std::size_t i) const { return boxes_[i]; }

  void measure_columns() {
    boxes_.clear();
    for (std::size_t i = 0; i < widths_.size(); ++i) boxes_.push_back(measure_column(i));
  }

  std::pair<double, double> measure_column(std::size_t i) const {
    const double total = std::accumulate(widths_.begin(), widths_.end(), 0.0);
    double before = 0;
    for (std::size_t k = 0; k < i; ++k) before += widths_[k];
    const double w = widths_[i] / total * full();
    const double offset = before / total * full();
    return {rtl() ? x0() + full() - offset - w : x0() + offset, w};
  }

  // The setting of cell i of a row; an Arabic duration's text is put in `isolated`.
  TextSpec cell_spec(const std::vector<std::string>& texts, std::size_t i, bool header, std::string& isolated) const {
    const std::string_view text = i < texts.size() ? std::string_view(texts[i]) : std::string_view();
    const double w = column_box(i).second - 2 * cell_inset_x();
    TextSpec spec{text, body_size_, header ? kBrandStrong : kInk, rtl(), Align::Start, std::max(w, 1.0)};
    if (!header && i < d_.numeric.size() && d_.numeric[i]) {
      const bool duration = i < d_.minutes.size() && d_.minutes[i];
      spec.align = Align::Right;
      spec.rtl = duration && rtl();
      if (spec.rtl) {
        isolated = isolate_numbers(std::string(text));
        spec.text = isolated;
      }
    }
    return spec;
  }

  std::vector<const Shaped*> row_layouts(const std::vector<std::string>& texts, bool header) {
    std::vector<const Shaped*> out;
    out.reserve(widths_.size());
    std::string isolated;
    for (std::size_t i = 0; i < widths_.size(); ++i) out.push_back(type_.shape(cell_spec(texts, i, header, isolated)));
    return out;
  }

  static double tallest(const std::vector<const Shaped*>& cells) {
    double h = 0;
    for (const auto& cell : cells) h = std::max(h, Typesetter::height(cell));
    return h;
  }

  // Draws a row box of `box_height` at the cursor showing the cells' content from `from` down;
  // the content starts `top_inset` below the box's top, and nothing is drawn outside the box (a
  // cell is clipped only when its content reaches beyond it).
  void draw_row(const std::vector<const Shaped*>& cells, const Rgb& fill, const Rgb& ink, double from,
                double top_inset, double box_height) {
    if (!drawing()) return;
    const double y = y_;
    fill_rect(x0(), y, full(), box_height, fill);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto [x, w] = column_box(i);
      const Shaped* cell = cells[i];
      const bool spills = from > 0 || top_inset + cell->height > box_height || cell_inset_x() + cell->width > w;
      if (!spills) {
        queue(cell, x + cell_inset_x(), y + top_inset - from, ink);
        continue;
      }
      flush_text();
      cairo_save(cr_);
      cairo_rectangle(cr_, x, y, w, box_height);
      cairo_clip(cr_);
      show(cell, x + cell_inset_x(), y + top_inset - from, ink);
      cairo_restore(cr_);
    }
    flush_text();
    set_colour(kRule);
    cairo_set_line_width(cr_, 0.35);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto [x, w] = column_box(i);
      cairo_rectangle(cr_, x, y, w, box_height);
    }
    cairo_stroke(cr_);
  }

  void header_row() {
    const double h = tallest(header_) + 2 * cell_inset_y();
    draw_row(header_, kBrandPale, kBrandStrong, 0, cell_inset_y(), h);
    y_ += h;
  }

  bool breakable(const std::vector<std::string>& texts) const {
    return std::any_of(texts.begin(), texts.end(),
                       [](const std::string& t) { return t.size() > kUnbreakableCellBytes; });
  }

  // The largest line boundary of the cells at or below `limit` (content coordinates), at least
  // one line so that the flow always moves on.
  static double cut_at_line(const std::vector<const Shaped*>& cells, double limit) {
    double best = 0;
    double first = 0;
    for (const Shaped* cell : cells) {
      for (const double bottom : cell->line_bottoms) {
        if (first == 0 || bottom < first) first = bottom;
        if (bottom <= limit) best = std::max(best, bottom);
      }
    }
    return best > 0 ? best : first;
  }

  void table() {
    widths_ = d_.widths;
    if (widths_.empty()) return;
    measure_columns();
    header_ = row_layouts(d_.columns, true);
    const double header_h = tallest(header_) + 2 * cell_inset_y();
    make_room(header_h + 2 * cell_inset_y() + body_size_ * 1.4);
    header_row();
    for (std::size_t r = 0; r < d_.rows.size(); ++r) {
      const Rgb fill = r % 2 == 0 ? kOddRowFill : kWhite;
      auto cells = row_layouts(d_.rows[r], false);
      const double content = tallest(cells);
      const double h = content + 2 * cell_inset_y();
      const bool fits_on_empty_page = h <= page_.content_bottom() - kMarginTop - header_h;
      if (y_ + h <= page_.content_bottom()) {
        draw_row(cells, fill, kInk, 0, cell_inset_y(), h);
        y_ += h;
        continue;
      }
      if (!breakable(d_.rows[r]) && fits_on_empty_page) {
        next_page();
        header_row();
        draw_row(cells, fill, kInk, 0, cell_inset_y(), h);
        y_ += h;
        continue;
      }
      // A row with a very long cell (or taller than a page) continues on the next pages.
      double from = 0;
      while (from < content) {
        double room = page_.content_bottom() - y_ - cell_inset_y() * (from == 0 ? 1 : 0) - cell_inset_y();
        if (room < body_size_ * 1.5) {
          next_page();
          header_row();
          continue;
        }
        double cut = from + room >= content ? content : cut_at_line(cells, from + room);
        if (cut <= from) cut = std::min(content, from + room);
        const double part = cut - from;
        const double box = part + cell_inset_y() * ((from == 0 ? 1 : 0) + (cut >= content ? 1 : 0));
        draw_row(cells, fill, kInk, from, from == 0 ? cell_inset_y() : 0, box);
        y_ += box;
        from = cut;
        if (from < content) {
          next_page();
          header_row();
        }
      }
    }
  }

  // ---- Footer ----

  void logo(double x, double y, double size) const {
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, size / 256.0, size / 256.0);
    set_colour(kBrandPrimary);
    rounded_rect(8, 8, 240, 240, 52);
    cairo_fill(cr_);
    set_colour(kWhite);
    // Side figures: heads and shoulders.
    for (const double cx : {64.0, 192.0}) {
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, cx, 108, 19, 0, 2 * G_PI);
      cairo_fill(cr_);
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, cx, 172, 32, G_PI, 2 * G_PI);
      cairo_line_to(cr_, cx + 32, 188);
      cairo_line_to(cr_, cx - 32, 188);
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
    // The taller middle figure.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 128, 84, 26, 0, 2 * G_PI);
    cairo_fill(cr_);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 128, 164, 42, G_PI, 2 * G_PI);
    cairo_line_to(cr_, 170, 204);
    cairo_line_to(cr_, 86, 204);
    cairo_close_path(cr_);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void footer() {
    if (!drawing()) return;
    const double top = page_.content_bottom() + kFooterDescent;
    line(x0(), top, x0() + full(), top, 0.5, kRule);
    const double y = top + 1.5 * kMillimetre;
    const double gutter = 4 * kMillimetre;
    const double zone = (full() - 2 * gutter) / 3;

    // Left zone: the page counter, the numbers left to right.
    const std::string counter = std::string("\u2066") + std::to_string(page_number_) + " / " +
                                std::to_string(page_count_) + "\u2069";
    auto page = type_.shape(
        {std::string(kPage.in(rtl())) + " " + counter, kFooterSize, kMuted, rtl(), Align::Left, zone});
    // Middle zone: the logo and the product name, centred together.
    auto brand = type_.shape({std::string(kReportProductName), kFooterBrandSize, kBrandPrimary, false, Align::Left});
    // Right zone: the footer text.
    auto note = type_.shape({d_.footer, kFooterSize, kMuted, rtl(), Align::Right, zone});

    const double row_h = std::max({Typesetter::height(page), Typesetter::height(brand), kLogoSize,
                                   Typesetter::height(note)});
    show(page, x0(), y + (row_h - Typesetter::height(page)) / 2, kMuted);
    const double brand_w = kLogoSize + 1.5 * kMillimetre + Typesetter::width(brand);
    const double bx = x0() + zone + gutter + (zone - brand_w) / 2;
    logo(bx, y + (row_h - kLogoSize) / 2, kLogoSize);
    show(brand, bx + kLogoSize + 1.5 * kMillimetre, y + (row_h - Typesetter::height(brand)) / 2,
         kBrandPrimary);
    show(note, x0() + 2 * (zone + gutter), y + (row_h - Typesetter::height(note)) / 2, kMuted);
  }

  const ReportDocumentData& d_;
  Typesetter& type_;
  const Geometry& page_;
  cairo_t* cr_;
  int page_count_;
  int page_number_ = 1;
  double y_ = 0;
  bool balances_ = false;
  double body_size_ = kBodySize;
  double block_gap_ = 0;
  std::vector<double> widths_;
  std::vector<std::pair<double, double>> boxes_;  // each column's physical left edge and width
  std::vector<const Shaped*> header_;
  std::vector<cairo_glyph_t> glyphs_;  // the glyphs being drawn, moved to their place
  cairo_scaled_font_t* queued_font_ = nullptr;
  Rgb queued_colour_{};
  std::vector<cairo_glyph_t> queued_glyphs_;
  std::string queued_text_;
  std::vector<cairo_text_cluster_t> queued_clusters_;
};

// The fonts of a pair of files, loaded once and kept for the life of the process: Cairo keeps
// the faces it made from them in caches of its own, which would otherwise hold each call's copy.
// Font maps are not safe to share between threads, so the caller holds `render_mutex` throughout.
std::mutex render_mutex;

const Fonts* shared_fonts(const std::string& latin, const std::string& arabic) {
  static auto* loaded = new std::map<std::pair<std::string, std::string>, const Fonts*>();
  const auto key = std::make_pair(latin, arabic);
  if (const auto found = loaded->find(key); found != loaded->end()) return found->second;
  auto fonts = Fonts::load(latin, arabic);
  if (!fonts) return nullptr;  // not kept: a file put back later is found then
  return loaded->emplace(key, fonts.release()).first->second;
}

// Fonts of their own for the threads that help shape a large table, loaded once like the fonts
// above; fewer when a file cannot be loaded.
constexpr unsigned kMostShapingHelpers = 3;
constexpr std::size_t kCellsForHelpers = 4096;

std::vector<const Fonts*> helper_fonts(const std::string& latin, const std::string& arabic) {
  static auto* loaded = new std::map<std::pair<std::string, std::string>, std::vector<const Fonts*>>();
  auto& kept = (*loaded)[std::make_pair(latin, arabic)];
  const unsigned wanted = std::min(kMostShapingHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
  while (kept.size() < wanted) {
    auto fonts = Fonts::load(latin, arabic);
    if (!fonts) break;
    kept.push_back(fonts.release());
  }
  return kept;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

Result<std::string, ServiceError> typesetting_failed() {
  std::fputs("Document typesetting failed\n", stderr);
  return fail(ServiceError::PdfGeneration);
}

}  // namespace

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Result<std::string, ServiceError> render_with_steps(const ReportDocumentData& data, const std::string& latin_font,
                                         const std::string& arabic_font, PdfRenderSteps* steps) {
  std::lock_guard lock(render_mutex);
  auto start = std::chrono::steady_clock::now();
  const Fonts* fonts = shared_fonts(latin_font, arabic_font);
  if (fonts == nullptr) return typesetting_failed();
  Typesetter type(*fonts, data.ar);
  Geometry page;
  if (data.columns.size() > kPortraitMaxColumns) {
    page.width = kA4Long;
    page.height = kA4Short;
  }

  // A large table's cells are shaped first, on several threads.
  if (data.rows.size() * data.widths.size() >= kCellsForHelpers) {
    std::vector<std::unique_ptr<Typesetter>> helpers;
    std::vector<Typesetter*> helping;
    for (const Fonts* own : helper_fonts(latin_font, arabic_font)) {
      helping.push_back(helpers.emplace_back(std::make_unique<Typesetter>(*own, data.ar)).get());
    }
    ReportLayout(data, type, page, nullptr, 0).shape_table_ahead(helping);
  }

  // First pass: the number of pages.
  const int pages = ReportLayout(data, type, page, nullptr, 0).run();
  if (steps != nullptr) {
    steps->measure = seconds_since(start);
    start = std::chrono::steady_clock::now();
  }

  std::string out;
  std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(
      cairo_pdf_surface_create_for_stream(append_bytes, &out, page.width, page.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return typesetting_failed();
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, data.title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, data.company.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, std::string(kReportProductName).c_str());
  {
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    const int drawn = ReportLayout(data, type, page, cr.get(), pages).run();
    cairo_show_page(cr.get());
    if (drawn != pages || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return typesetting_failed();
  }
  if (steps != nullptr) {
    steps->draw = seconds_since(start);
    start = std::chrono::steady_clock::now();
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return fail(ServiceError::PdfGeneration);
  if (steps != nullptr) steps->finish = seconds_since(start);
  return out;
}

}  // namespace

Result<std::string, ServiceError> render_report_pdf_with_fonts(const ReportDocumentData& data,
                                                               const std::string& latin_font,
                                                               const std::string& arabic_font) {
  return render_with_steps(data, latin_font, arabic_font, nullptr);
}

Result<std::string, ServiceError> render_report_pdf_timed(const ReportDocumentData& data, PdfRenderSteps& steps) {
  return render_with_steps(data, kReportLatinFontFile, kReportArabicFontFile, &steps);
}

Result<std::string, ServiceError> render_report_pdf(const ReportDocumentData& data) {
  return render_report_pdf_with_fonts(data, kReportLatinFontFile, kReportArabicFontFile);
}

ScopedHelperThreadStarts::ScopedHelperThreadStarts(int starts)
    : previous_(helper_starts_left.exchange(starts)), refused_before_(helper_starts_refused.load()) {}

ScopedHelperThreadStarts::~ScopedHelperThreadStarts() { helper_starts_left = previous_; }

int ScopedHelperThreadStarts::refused() const { return helper_starts_refused.load() - refused_before_; }

}  // namespace tavrel::reporting

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_LEAK_CHECKED 1
#endif

#ifdef TAVREL_LEAK_CHECKED
// Fontconfig and Pango keep caches for the life of the process (patterns, character sets, font
// sets) that the leak checker cannot see from its roots; they do not grow from one report to the
// next, since the fonts are loaded once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }
#endif
