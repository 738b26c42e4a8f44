#include "run_cli.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/terminal_text.h"
#include "cli/time_log.h"
#include "core/batch.h"
#include "core/date_time_entry.h"
#include "core/failure.h"
#include "core/file_status.h"
#include "core/new_time.h"
#include "core/parallel_batch.h"
#include "core/path_syntax.h"
#include "core/time_shift.h"
#include "res/strings.h"

#ifndef TEMPALOR_VERSION
#error "TEMPALOR_VERSION must be defined by the build"
#endif

namespace tempalor {
namespace {

constexpr std::string_view kProgram = "tempalor-cli";

constexpr std::string_view kUsage = "Aufruf: tempalor-cli [OPTION]... [--] DATEI...\n";

constexpr std::string_view kHelp =
    R"(Aufruf: tempalor-cli [OPTION]... [--] DATEI...
  oder: tempalor-cli [OPTION]... --files-from LISTE [-0]
  oder: tempalor-cli --restore PROTOKOLL [--dry-run]

Setzt bei jeder DATEI das Datum, die Uhrzeit oder beides der letzten Änderung.
Mit nur --date behält jede Datei ihre Uhrzeit, mit nur --time ihr Datum.
Verzeichnisse, schreibgeschützte Dateien und Netzwerkpfade (Namen, die mit
zwei Backslashes beginnen) bleiben unverändert; sie werden gezählt und am Ende
gemeldet. Inhalt, Rechte und Zugriffszeit einer Datei bleiben, wie sie sind.
Geändert wird genau die Datei, die gelesen wurde, auch wenn ihr Name
inzwischen etwas anderes bezeichnet.
Statt Datum und Uhrzeit einzugeben, lässt sich jede Datei um eine Spanne
verschieben (--shift), die Zeit einer anderen Datei übernehmen (--reference)
oder die jetzige Zeit setzen (--now). Mit --save-times kommen die alten Zeiten
vorher in ein Protokoll, das --restore zurückspielt.

Optionen:
  --date TEXT         neues Datum als Tag.Monat.Jahr, Tag,Monat,Jahr oder
                      Jahr-Monat-Tag, z. B. 5.3.2003, 5,3,03 oder 2003-03-05
  --time TEXT         neue Uhrzeit als Stunde:Minute:Sekunde, z. B. 8, 08:30
                      oder 08:30:15 (was fehlt, ist 0), oder als
                      Stunde,Minute,Sekunde, dann mit allen dreien
  --shift SPANNE      jede Datei um SPANNE verschieben: ein Vorzeichen (ohne
                      eines gilt +), dann Zahlen mit d (Tage), h, m, s in
                      dieser Folge, z. B. +1h, -2d3h, +30m, +45s; Tage zählen
                      auf der Uhr (über eine Zeitumstellung bleibt die
                      Uhrzeit), Stunden, Minuten und Sekunden als verstrichene
                      Zeit
  --reference DATEI   die Änderungszeit von DATEI übernehmen, auf die
                      Nanosekunde; mit --date oder --time kommt nur dieser
                      Teil aus dem Text, der Rest von DATEI
  --now               die jetzige Zeit setzen
  --save-times PROTOKOLL
                      vor jeder Änderung Namen und alte Zeiten der Datei an
                      PROTOKOLL anhängen; es wird angelegt, wenn es fehlt
  --restore PROTOKOLL jede Datei aus PROTOKOLL auf die Änderungszeit setzen,
                      die dort zuerst für sie steht, die zuletzt verzeichnete
                      Datei zuerst
  --lenient           Texte wie das Fenster lesen: was sich nicht lesen lässt,
                      ist beim Datum heute, bei der Uhrzeit 0 Uhr; wie das
                      Fenster liest es kein Jahr-Monat-Tag
  --dry-run           nichts ändern, nur für jede Datei zeigen: Name, jetziges
                      Datum und Uhrzeit, "->", neues Datum und Uhrzeit
  --files-from LISTE  Dateinamen aus LISTE lesen, einen je Zeile;
                      "-" liest die Standardeingabe
  -0                  die Namen in LISTE sind durch NUL-Zeichen getrennt,
                      wie find -print0 sie schreibt
  --jobs N            N Dateien zugleich bearbeiten, N von 1 bis 64 (Vorgabe:
                      so viele, wie der Rechner Kerne hat, höchstens 8);
                      Ausgabe, Zusammenfassung und Rückgabewert bleiben
                      dieselben wie mit --jobs 1, in der Reihenfolge der
                      Liste. Ist die Standard- oder die Fehlerausgabe ein
                      Terminal, wird eine Datei nach der anderen bearbeitet
  --                  alles Weitere sind Dateinamen, auch wenn sie mit "-"
                      beginnen
  -h, --help          diese Hilfe zeigen
      --version       die Version zeigen

Nötig ist genau eine Art, die neue Zeit zu bilden: --date und/oder --time,
--shift, --reference (allein oder mit --date oder --time), --now oder
--restore. Der Wert einer Option folgt ihr als eigenes Argument oder nach
"=" (--date=5.3.2003); ein Wert, der selbst eine dieser Optionen ist, ist
ein Aufruffehler, außer nach "=".
Ein Datum oder eine Uhrzeit, die sich nicht ganz lesen lassen, sind ein
Aufruffehler (ohne --lenient). Eine Zahl außerhalb ihres Bereichs wird zur
nächsten Grenze, das Jahr liegt zwischen 1980 und 2037. Die ersten
Ausgabezeilen zeigen, wie die Texte verstanden wurden ("Datum: 05.03.2003",
"Zeit: 08:00:00", "Verschiebung: +1d", "Referenz: 01.08.2003
14:22:10,123456789", "Jetzt: ...", "Protokoll: zeiten.log, 3 Dateien");
dann folgt für jede Datei, die geändert wird, ihr Name mit Datum und Uhrzeit
vor der Änderung. Übersprungene Dateien und Fehler stehen,
mit "tempalor-cli: " davor, in der Standardfehlerausgabe, am Ende die
Zusammenfassung. Ist die Standard- oder die Fehlerausgabe ein Terminal,
erscheinen dort Namen mit Steuerzeichen oder Bytes, die kein UTF-8 sind,
maskiert ('a\033b'); sonst stehen Namen so da, wie sie sind.
Eine Zeile der LISTE mit einem NUL-Zeichen (ohne -0) ist kein gültiger Name.

SIGINT, SIGTERM und SIGHUP beenden den Lauf nach der Datei, an der er gerade
ist; die Ausgabe wird vollständig geschrieben, eine letzte Zeile sagt, nach
wie vielen Dateien abgebrochen wurde und wie viele davon geändert wurden.
SIGKILL lässt sich nicht abfangen; ein Protokoll von --save-times ist auch
dann vollständig.

Beispiele:
  tempalor-cli --date 5.3.2003 *.jpg
      gibt allen JPG-Dateien den 5. März 2003; jede behält ihre Uhrzeit
  tempalor-cli --time 8 --dry-run bericht.txt
      zeigt, welche Zeit bericht.txt mit 08:00:00 bekäme, und schreibt nichts
  tempalor-cli --date 2023-12-24 --time 18:00 -- -entwurf.txt
      Datum und Uhrzeit zugleich, für einen Namen, der mit "-" beginnt
  find fotos -type f -print0 | tempalor-cli --date 1.6.2020 --files-from - -0
      ein ganzer Ordnerbaum, auch mit Zeilenumbrüchen in Dateinamen
  tempalor-cli --shift -1h --save-times zeiten.log *.jpg
      stellt alle JPG-Dateien eine Stunde früher und hebt die alten Zeiten auf
  tempalor-cli --restore zeiten.log
      setzt sie wieder auf die alten Zeiten
  tempalor-cli --reference original.jpg kopie.jpg
      gibt kopie.jpg genau die Änderungszeit von original.jpg

Rückgabewert:
  0    jede Datei wurde geändert oder nach der Regel übersprungen
  1    mindestens eine Datei ließ sich nicht ändern oder nicht lesen, das
       PROTOKOLL von --restore war beschädigt (der Rest wurde
       zurückgesetzt; die Meldung nennt die erste schlechte Zeile), oder
       die Ausgabe ließ sich nicht schreiben
  2    fehlerhafter Aufruf, unlesbare Referenz oder unbrauchbares PROTOKOLL
       (keine Datei wurde angefasst), oder eine LISTE ließ sich nicht
       (weiter) lesen (danach wurde nichts mehr geändert)
  129  durch SIGHUP beendet, 130 durch SIGINT, 143 durch SIGTERM
)";

// Every option the tool knows; a value given as a separate argument must not be one of them.
constexpr std::string_view kOptions[] = {"--date",    "--time",       "--shift",   "--reference",
                                         "--now",     "--save-times", "--restore", "--files-from",
                                         "--dry-run", "--lenient",    "-0",        "--jobs",
                                         "--help",    "-h",           "--version", "--"};

bool IsOption(std::string_view arg) {
  for (const std::string_view option : kOptions) {
    if (arg == option) return true;
    if (option.starts_with("--") && option.size() > 2 && arg.starts_with(option) &&
        arg.size() > option.size() && arg[option.size()] == '=') {
      return true;
    }
  }
  return false;
}

struct Options {
  bool set_date = false;
  bool set_time = false;
  std::string_view date_text;
  std::string_view time_text;
  bool shift = false;
  std::string_view shift_text;
  bool reference = false;
  std::string_view reference_path;
  bool now = false;
  bool save_times = false;
  std::string_view save_times_path;
  bool restore = false;
  std::string_view restore_path;
  bool dry_run = false;
  bool lenient = false;
  bool null_separated = false;
  unsigned jobs = 0;  // 0: as many as the machine has cores, at most 8
  bool help = false;
  bool version = false;
  std::vector<std::string_view> lists;
  std::vector<const std::string*> files;
};

std::string Quoted(std::string_view text) {
  std::string quoted("„");
  quoted += text;
  quoted += "“";
  return quoted;
}

// Long options take their value as "--name VALUE" or "--name=VALUE". Returns the problem, or empty.
std::string ParseArguments(std::span<const std::string> args, Options& options) {
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(&arg);  // "-" alone is a name, as for any other operand
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    const std::string_view whole(arg);
    const std::size_t equals = whole.starts_with("--") ? whole.find('=') : std::string_view::npos;
    const std::string_view name = whole.substr(0, equals);
    const bool has_inline_value = equals != std::string_view::npos;

    const auto take_value = [&](std::string_view& value) -> std::string {
      if (has_inline_value) {
        value = whole.substr(equals + 1);  // "--date=--x" means what it says
      } else if (i + 1 >= args.size()) {
        return "Option " + Quoted(name) + " verlangt einen Wert";
      } else if (IsOption(args[i + 1])) {
        // "--date --dry-run FILE" would take the preview for a date and then write.
        return "Option " + Quoted(name) + " verlangt einen Wert, nicht die Option " +
               Quoted(args[i + 1]);
      } else {
        value = args[++i];  // taken whole, even when it begins with "-": "-5.3.2003" is a date
      }
      return {};
    };
    const auto flag = [&](bool& target) -> std::string {
      if (has_inline_value) return "Option " + Quoted(name) + " nimmt keinen Wert";
      target = true;
      return {};
    };

    std::string problem;
    if (name == "--date") {
      problem = take_value(options.date_text);
      options.set_date = true;
    } else if (name == "--time") {
      problem = take_value(options.time_text);
      options.set_time = true;
    } else if (name == "--shift") {
      problem = take_value(options.shift_text);
      options.shift = true;
    } else if (name == "--reference") {
      problem = take_value(options.reference_path);
      options.reference = true;
    } else if (name == "--now") {
      problem = flag(options.now);
    } else if (name == "--save-times") {
      problem = take_value(options.save_times_path);
      options.save_times = true;
    } else if (name == "--restore") {
      problem = take_value(options.restore_path);
      options.restore = true;
    } else if (name == "--files-from") {
      std::string_view list;
      problem = take_value(list);
      options.lists.push_back(list);
    } else if (name == "--dry-run") {
      problem = flag(options.dry_run);
    } else if (name == "--lenient") {
      problem = flag(options.lenient);
    } else if (name == "-0") {
      problem = flag(options.null_separated);
    } else if (name == "--jobs") {
      std::string_view value;
      problem = take_value(value);
      unsigned jobs = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
      if (problem.empty() &&
          (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > 64)) {
        problem =
            "Option " + Quoted(name) + " verlangt eine Zahl von 1 bis 64, nicht " + Quoted(value);
      }
      options.jobs = jobs;
    } else if (name == "--help" || name == "-h") {
      problem = flag(options.help);
    } else if (name == "--version") {
      problem = flag(options.version);
    } else {
      problem = "unbekannte Option " + Quoted(name);
    }
    if (!problem.empty()) return problem;
  }

  if (options.help || options.version) return {};
  // One way of making the new time per run; --reference may take a typed date or time along.
  const bool typed = options.set_date || options.set_time;
  if (!typed && !options.shift && !options.reference && !options.now && !options.restore) {
    return "--date, --time, --shift, --reference, --now oder --restore angeben";
  }
  if (options.shift && (typed || options.reference || options.now || options.restore)) {
    return "--shift lässt sich mit keiner anderen Angabe der neuen Zeit verbinden";
  }
  if (options.now && (typed || options.reference || options.restore)) {
    return "--now lässt sich mit keiner anderen Angabe der neuen Zeit verbinden";
  }
  if (options.restore && (typed || options.reference)) {
    return "--restore nimmt die Zeiten aus dem Protokoll; --date, --time und --reference passen "
           "nicht dazu";
  }
  if (options.reference && options.set_date && options.set_time) {
    return "mit --date und --time zugleich bliebe von --reference nichts übrig";
  }
  if (options.null_separated && options.lists.empty()) {
    return "-0 gilt nur zusammen mit --files-from";
  }
  if (options.restore) {
    if (!options.files.empty() || !options.lists.empty()) {
      return "--restore nimmt die Namen aus dem Protokoll, keine DATEI und kein --files-from";
    }
    return {};
  }
  if (options.files.empty() && options.lists.empty()) return "keine Datei angegeben";
  return {};
}

// The texts as the window reads them, or, without --lenient, as scripts need them: whole.
std::string ParseChange(const Options& options, const Clock& clock, const Zone& zone,
                        BatchChange& change) {
  change.set_date = options.set_date;
  change.set_time = options.set_time;
  if (options.set_date) {
    if (options.lenient) {
      change.date = ParseDateEntry(options.date_text, clock, zone);
    } else if (const auto date = ParseDateStrict(options.date_text)) {
      change.date = *date;
    } else {
      return Quoted(options.date_text) + " ist kein Datum wie 5.3.2003 oder 2003-03-05";
    }
  }
  if (options.set_time) {
    if (options.lenient) {
      change.time = ParseTimeEntry(options.time_text);
    } else if (const auto time = ParseTimeStrict(options.time_text)) {
      change.time = *time;
    } else {
      return Quoted(options.time_text) + " ist keine Uhrzeit wie 8, 08:30 oder 08:30:15";
    }
  }
  return {};
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP  // not on Windows
    case SIGHUP:
      return "SIGHUP";
#endif
    default:
      return "Signal " + std::to_string(signal);
  }
}

// The command line's texts for what the batch hands over: results on standard output, skips
// and failures, each with the program's name, on standard error.
class CliReport final : public BatchReport {
 public:
  CliReport(const CliStreams& io, bool dry_run, const Zone& zone)
      : io_(io),
        dry_run_(dry_run),
        zone_(zone),
        date_format_(LoadString(IDS_DATE_FORMAT)),
        time_format_(LoadString(IDS_TIME_FORMAT)) {}

  void Changing(const std::string& entry, const FileStatus& status, Timestamp mtime) override {
    line_.clear();
    AppendProgressLine(line_, Shown(entry, io_.out_is_terminal), status, zone_);
    if (dry_run_) {
      line_ += " -> ";
      line_ += FormatTimestamp(mtime, date_format_, zone_);
      line_ += ' ';
      line_ += FormatTimestamp(mtime, time_format_, zone_);
    }
    line_ += '\n';
    io_.out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  void Skipped(const std::string& entry, FileClass file_class, const FileStatus&) override {
    Message(ComposeSkipText(file_class, Shown(entry, io_.err_is_terminal)));
  }

  void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
    if (step == BatchStep::Record) {
      record_failed_ = true;
      Message(ComposeNamedFailureText(error.failure, Shown(log_, io_.err_is_terminal)) +
              " Die alte Zeit von " + Shown(entry, io_.err_is_terminal) +
              " ist nicht gesichert; die Datei bleibt unverändert, und der Lauf endet hier.");
      return;
    }
    Message(ComposeNamedFailureText(error.failure, Shown(entry, io_.err_is_terminal)));
  }

  // The log of old times, named when it cannot be written.
  void SetLog(std::string_view log) { log_ = log; }
  // A file's old time could not be kept: the run is to end.
  bool RecordFailed() const { return record_failed_; }

  // One line on standard error with the program's name before it.
  void Message(std::string_view text) {
    line_.assign(kProgram);
    line_ += ": ";
    line_ += text;
    line_ += '\n';
    io_.err.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  static std::string Shown(std::string_view name, bool terminal) {
    return terminal ? EscapeForTerminal(name) : std::string(name);
  }

 private:
  const CliStreams& io_;
  const bool dry_run_;
  const Zone& zone_;
  const std::string date_format_;
  const std::string time_format_;
  std::string line_;  // reused for every line, so a long run allocates little per file
  std::string log_;
  bool record_failed_ = false;
};

// A list source that first hands the names read so far to the workers.
class HandOnBeforeReading final : public ByteSource {
 public:
  HandOnBeforeReading(ByteSource& inner, ParallelBatch* batch) : inner_(inner), batch_(batch) {}
  long Read(char* buffer, std::size_t size, int* error) override {
    if (batch_ != nullptr) batch_->HandOn();
    return inner_.Read(buffer, size, error);
  }

 private:
  ByteSource& inner_;
  ParallelBatch* batch_;
};

// Keeps each file's old times in the log before the file is written.
class SaveOldTimes final : public BatchWriteGuard {
 public:
  explicit SaveOldTimes(TimeLogWriter& log) : log_(log) {}
  std::optional<FileSystemError> BeforeWrite(const std::string& entry,
                                             const FileStatus& old) override {
    return log_.Append({entry, old.m_mtime, old.m_mtime_ns, old.m_atime, old.m_atime_ns});
  }

 private:
  TimeLogWriter& log_;
};

// "01.08.2003 14:22:10,123456789"
std::string FormatExactTime(const NewTime& time, const Zone& zone) {
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ",%09d", static_cast<int>(time.nanoseconds));
  return FormatTimestamp(time.mtime, "%d.%m.%Y %H:%M:%S", zone) + fraction;
}

// The lists named on the command line, all opened before any file is touched, so that a
// mistyped list name changes nothing.
class OpenLists {
 public:
  ~OpenLists() {
    for (const int fd : fds_) {
      if (fd >= 0) CloseListFile(fd);
    }
  }
  // The problem, or empty.
  std::string Open(std::string_view list, bool err_is_terminal) {
    if (list == "-") {
      fds_.push_back(-1);
      return {};
    }
    const std::string path(list);
    std::error_code ec;
    if (std::filesystem::is_directory(NativePath(path), ec)) {
      return Quoted(CliReport::Shown(path, err_is_terminal)) + " ist ein Verzeichnis, keine Liste";
    }
    int error = 0;
    const int fd = OpenListFile(path, &error);
    if (fd < 0) {
      return ComposeNamedFailureText(FailureClassFromErrno(error),
                                     CliReport::Shown(path, err_is_terminal));
    }
    fds_.push_back(fd);
    return {};
  }
  int Fd(std::size_t i) const { return fds_[i]; }

 private:
  std::vector<int> fds_;
};

}  // namespace

int RunCli(std::span<const std::string> args, const CliStreams& io, FileSystem& fs,
           const Clock& clock, const volatile std::sig_atomic_t* stop) {
  const auto usage_error = [&](const std::string& problem) {
    io.err << kProgram << ": " << problem << '\n' << kUsage << "Mehr dazu: tempalor-cli --help\n";
    io.err.flush();
    return kExitUsage;
  };
  Options options;
  if (const std::string problem = ParseArguments(args, options); !problem.empty()) {
    return usage_error(io.err_is_terminal ? EscapeForTerminal(problem) : problem);
  }
  if (options.help) {
    io.out << kHelp;
    io.out.flush();
    return kExitSuccess;
  }
  if (options.version) {
    io.out << kProgram << ' ' << TEMPALOR_VERSION << '\n';
    io.out.flush();
    return kExitSuccess;
  }

  // One zone for the whole run, as for the window's.
  const Zone& zone = SystemZone();
  zone.Refresh();
  BatchChange change;
  if (const std::string problem = ParseChange(options, clock, zone, change); !problem.empty()) {
    return usage_error(io.err_is_terminal ? EscapeForTerminal(problem) : problem);
  }
  std::optional<TimeShift> shift;
  if (options.shift && !(shift = ParseTimeShift(options.shift_text))) {
    const std::string problem =
        Quoted(options.shift_text) + " ist keine Verschiebung wie +1h, -2d3h, +30m oder +45s";
    return usage_error(io.err_is_terminal ? EscapeForTerminal(problem) : problem);
  }
  const auto shown = [&](std::string_view name) {
    return CliReport::Shown(name, io.err_is_terminal);
  };
  const auto refuse = [&](const std::string& problem) {
    io.err << kProgram << ": " << problem << '\n';
    io.err.flush();
    return kExitUsage;
  };

  OpenLists lists;
  for (const std::string_view list : options.lists) {
    if (const std::string problem = lists.Open(list, io.err_is_terminal); !problem.empty()) {
      io.err << kProgram << ": " << problem << '\n';
      io.err.flush();
      return kExitUsage;
    }
  }

  // How the new times are made; everything it needs is read before any file is touched.
  std::unique_ptr<NewTimeRule> rule;
  std::string head;  // the first lines: how the texts were understood
  std::vector<std::string> restore_names;
  bool log_damaged = false;
  if (options.reference) {
    const std::string path(options.reference_path);
    const StatusResult status = fs.GetStatus(path);
    if (!status) return refuse(ComposeNamedFailureText(status.error().failure, shown(path)));
    const NewTime fixed = ComposeFromReference(*status, options.set_date, change.date,
                                               options.set_time, change.time, zone);
    if (!fixed.mtime.IsValid()) {
      return refuse(ComposeNamedFailureText(FailureClass::Generic, shown(path)));
    }
    head += "Referenz: " + FormatExactTime({status->m_mtime, status->m_mtime_ns}, zone) + '\n';
    rule = std::make_unique<FixedRule>(fixed);
  } else if (options.shift) {
    head += "Verschiebung: " + FormatTimeShift(*shift) + '\n';
    rule = std::make_unique<ShiftRule>(*shift, zone);
  } else if (options.now) {
    const ClockReading now = clock.NowExact();
    head += "Jetzt: " + FormatTimestamp(now.time, "%d.%m.%Y %H:%M:%S", zone) + '\n';
    rule = std::make_unique<FixedRule>(NewTime{now.time, now.nanoseconds});
  } else if (options.restore) {
    const std::string path(options.restore_path);
    std::string text;
    if (const auto error = ReadTimeLogFile(path, text)) {
      return refuse(ComposeNamedFailureText(error->failure, shown(path)));
    }
    const TimeLogContents contents = ParseTimeLog(text);
    auto recorded = std::make_unique<RecordedRule>();
    for (TimeRecord& record : PlanRestore(contents.records)) {
      recorded->Record(record.name, {record.mtime, record.mtime_ns});
      restore_names.push_back(std::move(record.name));
    }
    rule = std::move(recorded);
    head += "Protokoll: " + CliReport::Shown(path, io.out_is_terminal) + ", " +
            std::to_string(restore_names.size()) + " Dateien\n";
    if (contents.first_bad_line != 0) {
      // What the sound records say is still put back; the run ends with a failure.
      log_damaged = true;
      io.err << kProgram << ": " << shown(path) << ", Zeile " << contents.first_bad_line << ": "
             << (contents.first_bad_is_cut ? "unvollständiger Eintrag" : "beschädigter Eintrag")
             << "; die übrigen Einträge gelten\n";
    }
  } else {
    rule = std::make_unique<FieldsRule>(change.set_date, change.date, change.set_time, change.time,
                                        zone);
  }

  // The log is made last, so that nothing is created when anything before fails.
  std::optional<TimeLogWriter> log;
  if (options.save_times) {
    const std::string path(options.save_times_path);
    TimeLogWriter::Opened opened =
        options.dry_run ? TimeLogWriter::Check(path) : TimeLogWriter::Open(path);
    if (opened.problem == TimeLogWriter::OpenProblem::NotALog) {
      return refuse(Quoted(shown(path)) + " ist kein Protokoll von --save-times");
    }
    if (opened.problem == TimeLogWriter::OpenProblem::System) {
      return refuse(ComposeNamedFailureText(opened.error.failure, shown(path)));
    }
    if (opened.log) log.emplace(std::move(*opened.log));
  }

  io.out << head;
  if (options.set_date) io.out << "Datum: " << FormatDateEntry(change.date) << '\n';
  if (options.set_time) io.out << "Zeit: " << FormatTimeEntry(change.time) << '\n';

  CliReport report(io, options.dry_run, zone);
  const BatchPolicy policy = options.dry_run ? BatchPolicy::DryRun : BatchPolicy::NameEachFailure;
  report.SetLog(options.save_times_path);
  std::optional<SaveOldTimes> save;
  if (log) save.emplace(*log);
  BatchWriteGuard* const guard = save ? &*save : nullptr;
  // On a terminal each line is out before the next file is touched, so one file at a time. The
  // real file system's calls are safe from several threads; another (a test's) need not be.
  const unsigned jobs = io.out_is_terminal || io.err_is_terminal || &fs != &RealFileSystem()
                            ? 1
                            : (options.jobs != 0 ? options.jobs : ParallelBatch::DefaultJobs());
  std::optional<Batch> serial;
  std::optional<ParallelBatch> parallel;
  if (jobs > 1) {
    parallel.emplace(*rule, policy, fs, report, jobs, guard, stop);
  } else {
    serial.emplace(*rule, policy, fs, report, guard);
  }
  std::size_t handled = 0;
  const auto stopped = [&] { return stop != nullptr && *stop != 0; };
  // False once a signal asks for the end: the file in hand is finished, no other is touched.
  // False too once the run has ended, when the log of old times could not be written.
  const auto apply = [&](const std::string& name) {
    if (stopped()) return false;
    bool more = true;
    if (parallel) {
      parallel->Apply(name);
      more = !report.RecordFailed();
    } else {
      more = serial->Apply(name);
    }
    ++handled;
    return more && !stopped();
  };

  int status = kExitSuccess;
  bool go_on = true;
  for (const std::string* file : options.files) {
    if (!(go_on = apply(*file))) break;
  }
  for (const std::string& name : restore_names) {
    if (!go_on || !(go_on = apply(name))) break;
  }
  const char separator = options.null_separated ? '\0' : '\n';
  for (std::size_t i = 0; go_on && i < options.lists.size(); ++i) {
    FdSource file_source(lists.Fd(i));
    ByteSource& raw = options.lists[i] == "-" ? io.in : file_source;
    // Windows programs end lines with CRLF, and a shell's redirection writes UTF-16.
    DecodedListSource decoded(raw);
    ByteSource& source = kHostPathSyntax == PathSyntax::Windows ? decoded : raw;
    // A list that comes slowly is done as it comes: what has arrived goes to the workers
    // before the next read waits.
    HandOnBeforeReading handing_on(source, parallel ? &*parallel : nullptr);
    const ListOutcome outcome = ReadList(handing_on, separator, apply, stop);
    if (outcome.error != 0) {
      // What was read before is done and reported; nothing after the failed read is touched.
      if (parallel) parallel->Finish();
      const std::string name = options.lists[i] == "-"
                                   ? std::string("die Standardeingabe")
                                   : CliReport::Shown(options.lists[i], io.err_is_terminal);
      report.Message(ComposeNamedFailureText(FailureClassFromErrno(outcome.error), name) +
                     " Bis dahin gelesene Namen: " + std::to_string(outcome.names) +
                     "; danach wurde nichts mehr geändert.");
      io.out.flush();
      io.err.flush();
      return kExitUsage;
    }
    go_on = !outcome.stopped;
  }

  if (parallel) {
    // What the workers hold is finished; after a signal, nothing not yet begun is touched. After
    // an old time that could not be kept, nothing more is handed on.
    parallel->Finish();
    handled = parallel->Handled();
  }
  const SkipCounts& skipped = parallel ? parallel->Skipped() : serial->Skipped();
  const int written = parallel ? parallel->Written() : serial->Written();
  const int failures = parallel ? parallel->Failures() : serial->Failures();
  if (skipped.Total() > 0) {
    io.err << ComposeSummary(skipped.read_only, skipped.directories, skipped.network) << '\n';
  }
  if (stopped()) {
    std::string done = options.dry_run ? std::string("nichts geändert (--dry-run)")
                                       : std::to_string(written) + " davon geändert";
    report.Message("Abbruch durch " + SignalName(*stop) + " nach " + std::to_string(handled) +
                   " Dateien; " + done + ".");
    status = 128 + *stop;
  } else if (failures > 0 || log_damaged) {
    status = kExitFailure;
  }
  io.out.flush();
  io.err.flush();
  return status;
}

int StatusAfterOutput(int status, bool output_failed, std::ostream& err) {
  if (!output_failed) return status;
  err << kProgram << ": Die Ausgabe konnte nicht geschrieben werden.\n";
  err.flush();
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace tempalor
