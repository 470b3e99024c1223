// Printed reports read back with poppler's tools: page size and orientation, document title and
// author, the embedded faces, and the texts of the pages (marks of direction and break removed).

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "reporting/report_document.hpp"
#include "reporting/report_pdf_presentation.hpp"
#include "reporting/report_pdf_renderer.hpp"
#include "support/command_harness.hpp"
#include "support/report_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::report_request;

// Runs a poppler tool on a file and answers its standard output.
std::string run_tool(const std::string& tool, const std::string& options, const fs::path& file) {
  // pdftotext takes "-" as its output file so its text comes back on standard output; the other
  // tools are given only the file. Error output is discarded in both forms.
  const std::string command = tool + " " + options + " '" + file.string() + "' - 2>/dev/null";
  const std::string info_command = tool + " " + options + " '" + file.string() + "' 2>/dev/null";
  // pclose is the deleter, so the pipe is closed and the child process reaped on every return
  // path.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((tool == "pdftotext" ? command : info_command).c_str(), "r"),
                                            pclose);
  // If popen fails, the answer is an empty string, so the callers' find checks fail instead of the
  // test crashing.
  if (!pipe) return {};
  std::string out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  return out;
}

// Asks pdftotext for UTF-8 so Arabic and accented French come back as UTF-8 bytes, the form the
// expected strings in these tests use.
std::string page_texts(const fs::path& file) {
  return reporting::strip_presentation_marks(run_tool("pdftotext", "-enc UTF-8", file));
}

// The page texts without the embedding marks pdftotext puts around right-to-left lines and
// without blanks (it splits Arabic words where a final form begins).
std::string compact_texts(const fs::path& file) {
  const std::string text = page_texts(file);
  std::string out;
  // The index advances by hand: by three bytes over a mark, or by one byte otherwise.
  for (std::size_t i = 0; i < text.size();) {
    // The i + 2 < size check makes sure the third byte exists before it is read. A two-byte prefix
    // at the very end is kept as ordinary text.
    if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size()) {
      const auto third = static_cast<unsigned char>(text[i + 2]);
      if (third >= 0xAA && third <= 0xAE) {
        i += 3;
        continue;
      }
    }
    // Spaces are dropped but newlines are kept, so expected strings are written without blanks, as
    // in "صفحة1/1".
    if (text[i] != ' ') out += text[i];
    ++i;
  }
  return out;
}

// Counts non-overlapping matches, because each search resumes after the end of the previous match:
// "aaaa" holds "aa" twice, not three times.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The embedded faces as "name type emb sub", one per font of pdffonts' table.
std::vector<std::string> faces(const fs::path& file) {
  std::vector<std::string> out;
  // The pdffonts table is read without options, so it lists every font of every page.
  const std::string table = run_tool("pdffonts", "", file);
  std::size_t line_start = 0;
  int line = 0;
  while (line_start < table.size()) {
    auto end = table.find('\n', line_start);
    if (end == std::string::npos) end = table.size();
    const std::string text = table.substr(line_start, end - line_start);
    // The first two lines of the table are its column header and its rule of dashes. Blank lines
    // are skipped.
    if (line++ >= 2 && !text.empty()) {
      std::smatch m;
      // Six capital letters followed by "+" are the subset prefix. Group 2 is the face name, and
      // groups 3 to 5 are the emb, sub and uni columns. Only emb and sub are kept.
      if (std::regex_search(text, m, std::regex(R"(^([A-Z]{6})\+(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s)"))) {
        out.push_back(m[2].str() + " emb=" + m[3].str() + " sub=" + m[4].str());
      } else {
        // A line the pattern misses, for example a face without a subset prefix, is kept with its
        // text, so the set comparison fails and shows that line.
        out.push_back("unexpected: " + text);
      }
    }
    line_start = end + 1;
  }
  return out;
}

class ReportPdfTest : public ::testing::Test {
 protected:
  // SetUp signs in an administrator, seeds the shared report fixture, and replaces every company
  // with a single one. Its legal name is the Author the first test expects.
  void SetUp() override {
    admin_ = harness_.sign_in({}, "Administrator");
    auto connection = harness_.connect();
    test_support::seed_report_fixture(connection.connection, admin_.user_id);
    connection.connection.exec(
        "DELETE FROM companies; INSERT INTO companies(id,name,legal_name) VALUES('co','Atlas','Société Atlas SARL')");
  }

  // The session must be set before each invoke. The answer names the file, which the export writes
  // under data_dir/reports.
  fs::path export_pdf(Json request) {
    harness_.set_session(admin_.session_id);
    auto answer = harness_.invoke("generate_report_export",
                                  Json{{"userId", admin_.user_id}, {"request", request}, {"format", "pdf"}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    // On failure the EXPECT above has already recorded the error. The empty path it returns makes
    // the later tool calls return empty text.
    if (!answer.ok) return {};
    return harness_.context.database->data_dir / "reports" / answer.value.at("filename").get<std::string>();
  }

  test_support::CommandHarness harness_;
  test_support::SignedInUser admin_;
};

TEST_F(ReportPdfTest, PagesTitleAuthorAndFaces) {
  const fs::path contracts =
      export_pdf(report_request("contracts", Json{{"dateFrom", "2025-01-05"}, {"dateTo", "2025-12-31"}}));
  const std::string info = run_tool("pdfinfo", "", contracts);
  // pdfinfo pads field names to a fixed width, so the expected strings carry the exact run of
  // spaces.
  EXPECT_NE(info.find("Title:           Contrats\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Société Atlas SARL\n"), std::string::npos) << info;
  // 841.89 x 595.276 points is A4 laid on its side. The Arabic workforce report below checks the
  // upright size instead.
  EXPECT_NE(info.find("Page size:       841.89 x 595.276 pts (A4)"), std::string::npos) << info;
  const auto french_faces = faces(contracts);
  // A set makes repeated rows for the same face count once. French text needs only the regular
  // Latin face, embedded as a subset.
  EXPECT_EQ(std::set<std::string>(french_faces.begin(), french_faces.end()),
            (std::set<std::string>{"NotoSans-Regular emb=yes sub=yes"}));

  const std::string text = page_texts(contracts);
  // The dates requested as 2025-01-05 and 2025-12-31 must come back in French long form: "5
  // janvier 2025" and "31 décembre 2025".
  for (const char* expected : {"Filtres appliqués", "Du: 5 janvier 2025", "Au: 31 décembre 2025",
                               "Nombre de lignes: 2", "Page 1 / 1", "Tavrel Orvanta", "Société Atlas SARL",
                               "Rapport issu des données enregistrées", "CTR-2025-002"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // The contracts report has no totalled column, so no totals block may be printed.
  EXPECT_EQ(text.find("Totaux du rapport"), std::string::npos);

  Json workforce = report_request("department_workforce");
  workforce["language"] = "ar";
  const fs::path arabic = export_pdf(workforce);
  const std::string arabic_info = run_tool("pdfinfo", "", arabic);
  EXPECT_NE(arabic_info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << arabic_info;
  EXPECT_NE(arabic_info.find("Title:           الأعداد حسب القسم\n"), std::string::npos) << arabic_info;
  const auto arabic_faces = faces(arabic);
  // Arabic output embeds the Arabic face next to the Latin one, which still serves digits and
  // Latin text.
  EXPECT_EQ(std::set<std::string>(arabic_faces.begin(), arabic_faces.end()),
            (std::set<std::string>{"NotoSans-Regular emb=yes sub=yes", "NotoSansArabic-Regular emb=yes sub=yes"}));
}

TEST_F(ReportPdfTest, TotalsDurationsAndArabicFooter) {
  {
    // The inner braces close this connection before the export runs.
    auto connection = harness_.connect();
    // One entitlement gets -90 minutes and all others get 0. -90 minutes is one hour and thirty
    // minutes, so "-1 h 30" must appear with a plain hyphen.
    connection.connection.exec("UPDATE leave_entitlements SET adjustment_minutes=-90 WHERE id='ent-1';"
                               "UPDATE leave_entitlements SET adjustment_minutes=0 WHERE id<>'ent-1'");
  }
  Json balances = report_request("leave_balances", Json{{"year", 2026}});
  const std::string french = page_texts(export_pdf(balances));
  EXPECT_NE(french.find("Totaux du rapport"), std::string::npos) << french;
  EXPECT_NE(french.find("-1 h 30"), std::string::npos) << french;
  // The Unicode minus sign must not be used for negative durations.
  EXPECT_EQ(french.find("\u2212"), std::string::npos);

  Json daily = report_request("daily_attendance", Json{{"dateFrom", "2025-03-03"}, {"dateTo", "2025-03-03"}});
  daily["language"] = "ar";
  // compact_texts is needed because pdftotext splits Arabic words and wraps right-to-left lines in
  // marks. The expected strings below are therefore written without spaces.
  const std::string arabic = compact_texts(export_pdf(daily));
  for (const char* expected : {"صفحة1/1", "8س30د", "8س30د", "تقريرمنالبياناتالمسجلة", "TavrelOrvanta"}) {
    EXPECT_NE(arabic.find(expected), std::string::npos) << expected << "\n" << arabic;
  }
}

TEST_F(ReportPdfTest, LongTablesRepeatTheirHeadings) {
  {
    auto connection = harness_.connect();
    // The recursive query adds 397 employees whose matricules printf as B-0001 to B-0397. With the
    // fixture's rows, that is enough to span more than five pages.
    connection.connection.exec(R"sql(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 397)
        INSERT INTO employees(id,matricule,first_name,last_name,status)
        SELECT 'bulk-' || i, printf('B-%04d', i), 'Prénom', 'Nom', 'active' FROM n;)sql");
  }
  const fs::path file = export_pdf(report_request("employees"));
  const std::string info = run_tool("pdfinfo", "", file);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) << info;
  const int pages = std::stoi(m[1].str());
  EXPECT_GT(pages, 5);
  const std::string text = page_texts(file);
  // "Matricule" appears only as the column heading, so exactly one hit per page proves the heading
  // row repeats on every page.
  EXPECT_EQ(occurrences(text, "Matricule"), static_cast<std::size_t>(pages)) << text.substr(0, 2000);
  for (int k = 1; k <= pages; ++k) {
    const std::string counter = "Page " + std::to_string(k) + " / " + std::to_string(pages);
    // Each "Page k / N" footer must appear exactly once, so no page is counted twice or left
    // unnumbered.
    EXPECT_EQ(occurrences(text, counter), 1u) << counter;
  }
  // The last bulk matricule proves the table was not cut short.
  EXPECT_NE(text.find("B-0397"), std::string::npos);
}

// Arabic words read back whole from the PDF (copy and search): each name and word of an Arabic
// leave requests export is one word of pdftotext's output, not pieces split where a letter's
// form changes. (Poppler writes the two letters of a lam-alef ligature backwards whatever made
// the file, so no word here has one.)
TEST_F(ReportPdfTest, ArabicWordsReadBackWhole) {
  {
    auto connection = harness_.connect();
    connection.connection.exec(R"sql(
      INSERT INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,status) VALUES
        ('emp-ar-1','EMP-00011','Ali','Benali','علي','بنعلي','active'),
        ('emp-ar-2','EMP-00012','Youssef','Chraibi','يوسف','الشرايبي','active'),
        ('emp-ar-3','EMP-00013','Meryem','Housni','مريم','حسني','active');
      INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status) VALUES
        ('lr-ar-1','emp-ar-1','lt-annual','2026-03-02','2026-03-03',960,'PENDING'),
        ('lr-ar-2','emp-ar-2','lt-annual','2026-03-09','2026-03-09',480,'PENDING'),
        ('lr-ar-3','emp-ar-3','lt-annual','2026-03-16','2026-03-17',960,'PENDING');)sql");
  }
  Json request = report_request("leave_requests");
  request["language"] = "ar";
  std::string text = page_texts(export_pdf(request));
  std::set<std::string> words;
  std::string word;
  // The loop runs to i == size so the last word is flushed without needing a trailing separator.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // At i == size, compare sees an empty tail and does not match, so no byte past the end is
    // read.
    const bool mark = text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
                      static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE;
    if (mark) {
      // Adding 2 here and the loop's ++i skip the whole three-byte mark. Words on both sides of a
      // mark join, as they do in compact_texts.
      i += 2;
      continue;
    }
    // A form feed is how pdftotext separates pages, so it ends a word just as a space or newline
    // does.
    if (i == text.size() || text[i] == ' ' || text[i] == '\n' || text[i] == '\f') {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += text[i];
    }
  }
  for (const char* expected : {"علي", "بنعلي", "يوسف", "الشرايبي", "مريم", "حسني", "سارة", "العلوي", "العطلة",
                               "السنوية", "طلبات", "البداية", "النهاية", "موافق", "عليه"}) {
    // Checking count on a set only proves that the whole word occurs at least once as its own
    // token.
    EXPECT_EQ(words.count(expected), 1u) << expected << "\n" << text;
  }
}

// The first page of a document at 50 dots per inch, in grey, above the footer.
std::string first_page_image(const fs::path& file) {
  return run_tool("pdftoppm", "-r 50 -gray -f 1 -l 1 -x 0 -y 0 -W 413 -H 500", file);
}

// A table large enough to be shaped on several threads reads back cell for cell, in French and
// in Arabic, and its first page looks like that of the same table cut short, shaped on one thread.
TEST(ReportPdfRenderer, LargeTableReadsBackCellForCell) {
  const std::array<const char*, 3> arabic_names{"بنعلي", "الشرايبي", "حسني"};
  // The same data is rendered twice, once in French and once with the Arabic flag set.
  for (const bool arabic : {false, true}) {
    SCOPED_TRACE(arabic ? "ar" : "fr");
    reporting::ReportDocumentData data;
    data.ar = arabic;
    data.code = "daily_attendance";
    data.title = "T";
    data.count = "N";
    data.columns = {"Matricule", "Salarié", "Département", "Date", "Travail", "Jours"};
    // widths, numeric and minutes hold one entry per column, in the order given in columns.
    data.widths = {2.1, 2.8, 2.6, 1.55, 1.6, 1.6};
    data.numeric = {true, false, false, true, true, true};
    data.minutes = {false, false, false, false, true, false};
    constexpr std::size_t kRows = 1100;
    for (std::size_t i = 0; i < kRows; ++i) {
      char matricule[16];
      // %05zu zero-pads the index, so EMP-00001 can never be found inside another matricule, for
      // example EMP-00010.
      std::snprintf(matricule, sizeof matricule, "EMP-%05zu", i);
      // The Arabic names cycle with i % 3. Row 4, for example, gets "الشرايبي 4".
      const std::string name = arabic ? std::string(arabic_names[i % 3]) + " " + std::to_string(i)
                                      : "Nom" + std::to_string(i) + " Prénom" + std::to_string(i);
      // For example, row 125 works "2 h 15" in French, or "2 س 15 د" in Arabic: i / 60 hours and
      // 10 + i % 50 minutes.
      const std::string worked = std::to_string(i / 60) + (arabic ? " س " : " h ") + std::to_string(10 + i % 50) +
                                 (arabic ? " د" : "");
      data.rows.push_back({matricule, name, "Département " + std::to_string(i % 40), "03/03/2025", worked,
                           std::to_string(i * 7)});
    }
    auto pdf = reporting::render_report_pdf(data);
    ASSERT_TRUE(pdf);
    test_support::TempDir folder;
    const fs::path file = folder.path() / "large.pdf";
    std::ofstream(file, std::ios::binary) << *pdf;
    const std::string text = compact_texts(file);
    {
      // The copy keeps only the first 60 rows, fewer than the 1,100 the comment above the test
      // calls large enough for threads to shape.
      reporting::ReportDocumentData shorter = data;
      shorter.rows.resize(60);
      auto short_pdf = reporting::render_report_pdf(shorter);
      ASSERT_TRUE(short_pdf);
      const fs::path short_file = folder.path() / "short.pdf";
      std::ofstream(short_file, std::ios::binary) << *short_pdf;
      const std::string image = first_page_image(file);
      EXPECT_GT(image.size(), 100'000u);
      // Byte-equal rasters of page one show that the large render lays its first page out exactly
      // as the short render does.
      EXPECT_TRUE(image == first_page_image(short_file));
    }
    EXPECT_EQ(occurrences(text, "EMP-"), kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      char matricule[16];
      std::snprintf(matricule, sizeof matricule, "EMP-%05zu", i);
      // ASSERT stops at the first missing or duplicated matricule instead of reporting all 1,100.
      ASSERT_EQ(occurrences(text, matricule), 1u) << matricule;
    }
    if (arabic) {
      for (std::size_t k = 0; k < arabic_names.size(); ++k) {
        // Each name's count is the number of indices with i % 3 == k. For 1,100 rows that gives
        // 367, 367 and 366, which is what (1100 - k + 2) / 3 yields.
        EXPECT_EQ(occurrences(text, arabic_names[k]), (kRows - k + 2) / 3) << arabic_names[k];
      }
    } else {
      EXPECT_EQ(occurrences(text, "Prénom"), kRows);
      for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{99}, std::size_t{550}, kRows - 1}) {
        const std::string name = "Nom" + std::to_string(i) + "Prénom" + std::to_string(i);
        const auto at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        // With blanks removed, a digit right after the name would mean this cell's number ran into
        // other digits rather than ending at the cell.
        EXPECT_FALSE(at + name.size() < text.size() && std::isdigit(static_cast<unsigned char>(text[at + name.size()])))
            << name;
      }
    }
  }
}

// When a thread that would help shape a large table cannot start (no thread or memory left), its
// share is shaped on the calling thread: the same whole document, never a crash.
TEST(ReportPdfRenderer, AHelperThreadThatCannotStartLeavesTheDocumentWhole) {
  reporting::ReportDocumentData data;
  data.title = "T";
  data.count = "N";
  data.columns = {"Matricule", "Salarié", "Département"};
  data.widths = {2.1, 2.8, 2.6};
  data.numeric = {true, false, false};
  data.minutes = {false, false, false};
  // 1,600 rows make the table large enough to shape on several threads.
  constexpr std::size_t kRows = 1600;
  for (std::size_t i = 0; i < kRows; ++i) {
    data.rows.push_back({"M" + std::to_string(i), "Nom" + std::to_string(i), "Département " + std::to_string(i % 40)});
  }
  test_support::TempDir folder;
  // Each rendered file is written to disk under its own name so pdftotext can read it.
  auto texts_of = [&](const std::string& pdf, const std::string& name) {
    const fs::path file = folder.path() / name;
    std::ofstream(file, std::ios::binary) << pdf;
    return compact_texts(file);
  };
  auto whole = reporting::render_report_pdf(data);
  ASSERT_TRUE(whole);
  const std::string expected = texts_of(*whole, "whole.pdf");
  // "Nom" occurs only in the name column, so this count checks the unlimited render before it is
  // used as the reference.
  ASSERT_EQ(occurrences(expected, "Nom"), kRows);

  int refused = 0;
  // Each pass allows a different number of helper thread starts through ScopedHelperThreadStarts,
  // and each must match the unlimited render's text.
  for (const int starts : {0, 1, 2}) {
    SCOPED_TRACE(starts);
    reporting::ScopedHelperThreadStarts limit(starts);
    auto pdf = reporting::render_report_pdf(data);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(texts_of(*pdf, "limited" + std::to_string(starts) + ".pdf"), expected);
    // Refusals are added up across all three passes.
    refused += limit.refused();
  }
  // A refusal is only required where the machine reports more than one hardware thread.
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(refused, 0);
  }
}

TEST(ReportPdfRenderer, MissingFontFileIsAGenerationFailure) {
  reporting::ReportDocumentData data;
  data.title = "T";
  data.count = "Nombre de lignes: 0";
  // The renderer reports its failure on stderr, so stderr is captured to check the exact message.
  testing::internal::CaptureStderr();
  // Only the regular face is given a missing path. The Arabic face uses the standard file.
  const auto pdf = reporting::render_report_pdf_with_fonts(data, "/nonexistent/NotoSans-Regular.ttf",
                                                           reporting::kReportArabicFontFile);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Document typesetting failed\n");
  EXPECT_EQ(pdf.error(), ServiceError::PdfGeneration);
  // A render with the standard fonts right after the failure must still produce a document
  // starting with the PDF header.
  const auto sound = reporting::render_report_pdf(data);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace tavrel
