#pragma once

// The error codes of the import wizard (plain JSON strings on the wire) and its fixed limits.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace tavrel::import {

inline constexpr const char* kImportBusy = "IMPORT_BUSY";
inline constexpr const char* kImportForbidden = "IMPORT_FORBIDDEN";
inline constexpr const char* kImportExpired = "IMPORT_EXPIRED";
inline constexpr const char* kImportFormat = "IMPORT_FORMAT";
inline constexpr const char* kImportEmpty = "IMPORT_EMPTY";
inline constexpr const char* kImportLimit = "IMPORT_LIMIT";
inline constexpr const char* kImportEncoding = "IMPORT_ENCODING";
inline constexpr const char* kImportFormula = "IMPORT_FORMULA";
inline constexpr const char* kImportInvalidFile = "IMPORT_INVALID_FILE";
inline constexpr const char* kImportSheet = "IMPORT_SHEET";
inline constexpr const char* kImportHeaders = "IMPORT_HEADERS";
inline constexpr const char* kImportCellType = "IMPORT_CELL_TYPE";
inline constexpr const char* kImportDelimiter = "IMPORT_DELIMITER";
inline constexpr const char* kImportMapping = "IMPORT_MAPPING";
inline constexpr const char* kImportValidation = "IMPORT_VALIDATION";
inline constexpr const char* kImportStale = "IMPORT_STALE";
inline constexpr const char* kImportDatabase = "IMPORT_DATABASE";

// A step of the import refused with one of the codes above.
inline Failure<std::string> refuse(const char* code) { return fail(std::string(code)); }

// What a file may be.
inline constexpr std::size_t kMaxFileBytes = 10'485'760;  // 10 MiB
inline constexpr std::size_t kMaxArchiveEntries = 256;
inline constexpr std::uint64_t kMaxDeclaredBytes = 33'554'432;  // sum of declared sizes, 32 MiB
inline constexpr std::size_t kMaxPartBytes = 33'554'432;        // one decompressed part, 32 MiB
inline constexpr std::uint32_t kMaxRowNumber = 5001;            // header row included
inline constexpr std::uint32_t kMaxColumnNumber = 32;           // A to AF
inline constexpr std::size_t kMaxCellsPerPart = 160'032;        // 5001 rows of 32 cells
inline constexpr std::size_t kMaxVisibleSheets = 16;

// What a table may hold.
inline constexpr std::size_t kMaxHeaders = 32;
inline constexpr std::size_t kMaxTableRows = 5001;  // header row included
inline constexpr std::size_t kMaxTextLength = 4096;  // characters, for headers and cells

// How long a staged import may be used after its file was chosen.
inline constexpr std::int64_t kStageLifetimeSeconds = 900;

}  // namespace tavrel::import
