/*
 * Builds a seeded data directory for the report benchmarks and loads it once per process.
 * report_volume picks a versioned root beside the build folder and wipes it when its ready marker
 * is missing. It then opens the database there and, on a fresh root, signs in an administrator and
 * fills the tables through seed_report_volume. The marker is written only after the seeding has
 * committed and holds the user id and the session id. Both ids are always read back from it, so a
 * fresh and a kept directory yield the same ReportVolume.
 */
#include "report_volume.hpp"

#include <fstream>
#include <stdexcept>

#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::bench_support {

namespace {

// Bump when the seeded rows change, so that an older kept directory is rebuilt.
constexpr const char* kVolumeVersion = "reports-volume-1";

// Works only where /proc/self/exe exists, as on Linux. The first parent_path gives the
// executable's folder, the second the build folder: <build>/bench/tavrel_bench yields
// <build>/bench-data/reports-volume-1. A new version name gives a new directory, and earlier ones
// stay on disk untouched.
std::filesystem::path volume_root() {
  // tavrel_bench lives in <build>/bench/; the volume is kept in <build>/bench-data/.
  const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  return build / "bench-data" / kVolumeVersion;
}

// Each statement generates its rows from a counter; values cycle so that every report and filter
// finds rows (statuses, types, Arabic names on half of the employees, a department on most).
constexpr const char* kSeedSql = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50)
INSERT INTO departments(id,name) SELECT printf('dep-%03d',i),printf('Département %03d',i) FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)
INSERT INTO positions(id,title,department_id) SELECT printf('pos-%03d',i),printf('Poste %03d',i),
  printf('dep-%03d',(i-1)%50+1) FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000)
INSERT INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,cin,cnss_number,department_id,
                      position_id,hire_date,status)
SELECT printf('emp-%05d',i),printf('EMP-%05d',i),printf('Prénom%d',i%997),printf('Nom%d',i%1499),
  CASE WHEN i%2=0 THEN 'سارة' END,CASE WHEN i%2=0 THEN 'العلوي' END,printf('AB%06d',i),printf('%07d',i),
  CASE WHEN i%40=0 THEN NULL ELSE printf('dep-%03d',(i-1)%50+1) END,printf('pos-%03d',(i-1)%300+1),
  date('2010-01-01',printf('+%d days',(i*37)%5475)),
  CASE i%20 WHEN 0 THEN 'inactive' WHEN 1 THEN 'suspended' WHEN 2 THEN 'terminated' ELSE 'active' END FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<12000)
INSERT INTO contracts(id,reference,employee_id,contract_type,start_date,end_date,status)
SELECT printf('ctr-%05d',i),printf('CTR-%05d',i),printf('emp-%05d',(i-1)%10000+1),
  CASE i%6 WHEN 0 THEN 'CDI' WHEN 1 THEN 'CDD' WHEN 2 THEN 'STAGE' WHEN 3 THEN 'ANAPEC' WHEN 4 THEN 'INTERIM' ELSE 'AUTRE' END,
  date('2020-01-01',printf('+%d days',(i*13)%2190)),
  CASE WHEN i%6=0 THEN NULL ELSE date('2025-01-01',printf('+%d days',(i*7)%730)) END,
  CASE i%4 WHEN 0 THEN 'active' WHEN 1 THEN 'expired' WHEN 2 THEN 'terminated' ELSE 'archived' END FROM n;

WITH RECURSIVE d(day) AS (SELECT '2025-01-01' UNION ALL SELECT date(day,'+1 day') FROM d WHERE day<'2025-12-31')
INSERT INTO attendance_daily_summaries(id,employee_id,date_key,first_check_in,last_check_out,expected_minutes,
                                       worked_minutes,late_minutes,overtime_minutes,status)
SELECT e.id||'-'||d.day,e.id,d.day,'08:'||printf('%02d',(e.rowid+julianday(d.day))%40),'17:00:00',480,
  420+(e.rowid*7+julianday(d.day))%120,
  CASE WHEN (e.rowid+julianday(d.day))%9=0 THEN 5+(e.rowid%30) ELSE 0 END,
  CASE WHEN (e.rowid+julianday(d.day))%11=0 THEN 15+(e.rowid%60) ELSE 0 END,
  CASE (e.rowid+julianday(d.day))%23 WHEN 0 THEN 'ABSENT' WHEN 1 THEN 'ON_LEAVE' WHEN 2 THEN 'HALF_DAY'
    ELSE CASE WHEN (e.rowid+julianday(d.day))%9=0 THEN 'LATE' ELSE 'PRESENT' END END
FROM employees e CROSS JOIN d WHERE strftime('%w',d.day) NOT IN ('0','6');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30000)
INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status,approved_at)
SELECT printf('lr-%05d',i),printf('emp-%05d',(i-1)%10000+1),
  CASE i%3 WHEN 0 THEN 'lt-annual' WHEN 1 THEN 'lt-sick' ELSE 'lt-unpaid' END,
  date('2025-01-01',printf('+%d days',(i*11)%360)),date('2025-01-01',printf('+%d days',(i*11)%360+i%5)),
  480*(1+i%5),
  CASE i%5 WHEN 0 THEN 'DRAFT' WHEN 1 THEN 'PENDING' WHEN 2 THEN 'REJECTED' WHEN 3 THEN 'CANCELLED' ELSE 'APPROVED' END,
  CASE WHEN i%5=4 THEN '2025-01-02 09:00:00' END FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000)
INSERT INTO absence_records(id,employee_id,absence_date,duration_minutes,absence_type,reason,status,justification_status)
SELECT printf('abs-%05d',i),printf('emp-%05d',(i-1)%10000+1),date('2025-01-01',printf('+%d days',(i*17)%365)),
  60*(1+i%8),CASE i%2 WHEN 0 THEN 'UNPLANNED' ELSE 'MEDICAL' END,CASE WHEN i%3=0 THEN 'Motif' END,
  CASE i%4 WHEN 0 THEN 'RECORDED' WHEN 1 THEN 'JUSTIFIED' WHEN 2 THEN 'UNJUSTIFIED' ELSE 'CANCELLED' END,
  CASE WHEN i%4=1 THEN 'ACCEPTED' END FROM n;

INSERT INTO leave_entitlements(id,employee_id,leave_type_id,period_year,entitled_minutes,carried_over_minutes,
                               adjustment_minutes)
SELECT e.id||'-'||t.id||'-2025',e.id,t.id,2025,7200+(e.rowid%5)*480,(e.rowid%3)*480,0 FROM employees e
  CROSS JOIN leave_types t WHERE t.id IN ('lt-annual','lt-sick','lt-unpaid');
)sql";

// Kept out of kSeedSql because it binds the author as ?1, and that batch runs through exec with no
// parameters. Employees repeat, so i=10001 maps to emp-00001. The day offset (i*19)%365 stays
// within 0..364, so every date falls between 2025-01-01 and 2025-12-31.
constexpr const char* kOvertimeSql = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<15000)
INSERT INTO overtime_records(id,employee_id,date_key,duration_minutes,reason,status,created_by)
SELECT printf('ot-%05d',i),printf('emp-%05d',(i-1)%10000+1),date('2025-01-01',printf('+%d days',(i*19)%365)),
  30+(i%8)*30,'Clôture',CASE i%3 WHEN 0 THEN 'PENDING' WHEN 1 THEN 'APPROVED' ELSE 'REJECTED' END,?1 FROM n
)sql";

}  // namespace

void seed_report_volume(database::Connection& connection, const std::string& author) {
  // IMMEDIATE takes the write lock before the first insert, and both batches commit as one
  // transaction.
  database::Transaction transaction(connection, "BEGIN IMMEDIATE");
  connection.exec(kSeedSql);
  connection.prepare_uncached(kOvertimeSql).bind(1, author).run();
  transaction.commit();
  // ANALYZE runs after the commit, so the planner's statistics describe the seeded tables and the
  // benchmarks time the plans chosen with them.
  connection.exec("ANALYZE");
}

const ReportVolume& report_volume() {
  // A static initialized by a lambda runs once even when several threads call; if it throws, the
  // next call tries again.
  static const ReportVolume volume = [] {
    const auto root = volume_root();
    ReportVolume built;
    built.data_dir = root / "data" / "com.tavrel.orvanta";
    // The marker also records the seeded ids, and its existence is the only thing checked to
    // decide that seeding finished.
    const auto marker = root / "ready";
    // A directory without its marker is what an interrupted seeding left: start again.
    if (!std::filesystem::exists(marker)) std::filesystem::remove_all(root);
    auto database = test_support::open_database_or_throw(built.data_dir);
    auto connection = database::connect(database);
    if (!connection) throw std::runtime_error(connection.error());
    auto& c = connection.value().connection;
    // Checked again after the possible wipe: no marker here means a root just wiped or never
    // built, to be seeded now.
    if (!std::filesystem::exists(marker)) {
      // The administrator comes first because its user id becomes the author of the overtime
      // records.
      const auto seeded = test_support::seed_signed_in_user(c, "Administrator", "bench-admin");
      seed_report_volume(c, seeded.user_id);
      // Ensures the root exists before the marker file is created in it.
      std::filesystem::create_directories(root);
      // Written last, after the seeding's commit and ANALYZE: an interruption before this line
      // leaves no marker, and the next run starts over.
      std::ofstream(marker) << seeded.user_id << '\n' << seeded.session_id << '\n';
    }
    // Both ids come from the marker even right after writing it: line one is the user id, line two
    // the session id.
    std::ifstream in(marker);
    std::getline(in, built.user_id);
    std::getline(in, built.session_id);
    return built;
  }();
  return volume;
}

}  // namespace tavrel::bench_support
