#include "run_cli.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/terminal_text.h"
#include "cli/time_chain.h"
#include "cli/time_log.h"
#include "core/batch.h"
#include "core/date_time_entry.h"
#include "core/failure.h"
#include "core/file_status.h"
#include "core/new_time.h"
#include "core/newest_below.h"
#include "core/parallel_batch.h"
#include "core/path_syntax.h"
#include "core/time_shift.h"
#include "core/version_text.h"
#include "res/strings.h"

namespace tempalor {
namespace {

constexpr std::string_view kProgram = "tempalor-cli";

constexpr std::string_view kUsage = "Aufruf: tempalor-cli [OPTION]... [--] DATEI...\n";

constexpr std::string_view kHelpHead =
    R"(Aufruf: tempalor-cli [OPTION]... [--] DATEI...
  oder: tempalor-cli [OPTION]... --files-from LISTE [-0]
  oder: tempalor-cli --restore PROTOKOLL [--dry-run]

Setzt bei jeder DATEI das Datum, die Uhrzeit oder beides der letzten Änderung.
Mit nur --date behält jede Datei ihre Uhrzeit, mit nur --time ihr Datum.
Verzeichnisse, schreibgeschützte Dateien und Netzwerkpfade (Namen, die mit
zwei Backslashes beginnen) bleiben unverändert; sie werden gezählt und am Ende
gemeldet. Inhalt, Rechte und Zugriffszeit einer Datei bleiben, wie sie sind
(mit --set nur die Zeiten, die nicht gewählt sind). Jede Datei wird in einem
Lauf höchstens einmal geändert; ein weiterer Name derselben Datei wird als
übersprungen gemeldet (außer bei --restore, das jeden Namen setzt).
Geändert wird genau die Datei, die gelesen wurde, auch wenn ihr Name
inzwischen etwas anderes bezeichnet. Jeder Name wird erst nachgeschlagen, wenn
er an der Reihe ist: wird während des Laufs ein Ordner umbenannt oder eine
Verknüpfung umgestellt, bezeichnen spätere Namen, was sie dann bezeichnen.
Statt Datum und Uhrzeit einzugeben, lässt sich jede Datei um eine Spanne
verschieben (--shift), die Zeit einer anderen Datei übernehmen (--reference)
oder die jetzige Zeit setzen (--now). Mit --save-times kommen die alten Zeiten
vorher in ein Protokoll, das --restore zurückspielt.

Optionen:
)";

constexpr std::string_view kHelpTail =
    R"(
Nötig ist genau eine Art, die neue Zeit zu bilden: --date und/oder --time,
--shift, --reference (allein oder mit --date oder --time), --now oder
--restore; oder eine Kette von Quellen (--from-..., --name-pattern), auf
Wunsch mit --shift, das die gefundene Zeit verschiebt. In der Kette gilt die
erste Quelle, die für eine Datei eine Zeit ergibt; eine Datei, für die keine
eine ergibt, bleibt, wie sie ist, und wird mit den versuchten Quellen genannt
("keine Zeit gefunden"), am Ende gezählt ("Ohne gefundene Zeit"). Mit
--dry-run steht hinter der neuen Zeit in Klammern, woher sie kam: EXIF, XMP,
QuickTime, Name, Baum, CSV, Erstellzeit, Zugriffszeit oder Änderungszeit.
Der Wert einer Option folgt ihr als eigenes Argument oder nach
"=" (--date=5.3.2003); ein Wert, der selbst eine dieser Optionen ist, ist
ein Aufruffehler, außer nach "=".
Ohne --lenient ist ein Datum oder eine Uhrzeit ein Aufruffehler, wenn sie sich
nicht ganz lesen lassen oder eine Zahl außerhalb ihres Bereichs liegt (Monat
13, Tag 0, 31.02., Stunde 24, Minute oder Sekunde 60); das Jahr liegt zwischen
1601 und 9999. Mit --lenient gelten die Regeln des Fensters: eine Zahl
außerhalb ihres Bereichs wird zur nächsten Grenze, das Jahr liegt zwischen
1980 und 2037, ein Tag nach dem Monatsende zählt in den nächsten Monat. Hält
das Dateisystem eine neue Zeit nicht (ext4 etwa nur bis 2446), bekommt die
Datei ihre alte zurück, und eine Meldung nennt die Zeit, die es hielte. Die
ersten Ausgabezeilen zeigen, was geschrieben wird ("Datum: 05.03.2003",
"Zeit: 08:00:00", "Verschiebung: +1d", "Referenz: 01.08.2003
14:22:10,123456789", "Jetzt: ...", "Protokoll: zeiten.log, 3 Dateien");
dann folgt für jede Datei, die geändert wird, ihr Name mit Datum und Uhrzeit
vor der Änderung. Übersprungene Dateien und Fehler stehen,
mit "tempalor-cli: " davor, in der Standardfehlerausgabe, am Ende die
Zusammenfassung. Ist die Standard- oder die Fehlerausgabe ein Terminal,
erscheinen dort Namen mit Steuerzeichen oder Bytes, die kein UTF-8 sind,
maskiert ('a\033b'); sonst stehen Namen so da, wie sie sind.
Eine Zeile der LISTE mit einem NUL-Zeichen (ohne -0) ist kein gültiger Name,
ebenso ein Name von mehr als 128 KiB.

)";

// What the help says differently on each system: how a run is ended early and how a folder
// tree is given. The rest of the text is the same everywhere.
struct HelpNotes {
  std::string_view stopping;  // a paragraph
  // Examples: each a command and, indented below, what it does.
  std::string_view tree_example;  // a tree from another program
  std::string_view walk_example;  // a tree walked by -R
  std::string_view stop_status;   // the exit status line of a run ended early
};

constexpr HelpNotes kPosixHelp = {
    R"(SIGINT, SIGTERM und SIGHUP beenden den Lauf nach der Datei, an der er gerade
ist; die Ausgabe wird vollständig geschrieben, eine letzte Zeile sagt, nach
wie vielen Dateien abgebrochen wurde und wie viele davon geändert wurden.
Liest niemand mehr die Standard- oder Fehlerausgabe (eine Pipe, deren Leser
geendet hat: SIGPIPE), endet der Lauf ebenso; was nicht mehr ausgegeben
werden konnte, fehlt. SIGKILL lässt sich nicht abfangen; ein Protokoll von
--save-times ist auch dann vollständig.
)",
    R"(  find fotos -type f -print0 | tempalor-cli --date 1.6.2020 --files-from - -0
      ein ganzer Ordnerbaum, auch mit Zeilenumbrüchen in Dateinamen
)",
    R"(  tempalor-cli -R --set modified,accessed --date 1.6.2020 fotos
      ein ganzer Ordnerbaum ohne find, Änderungs- und Zugriffszeit
)",
    "  129  durch SIGHUP beendet, 130 durch SIGINT, 141 durch SIGPIPE, 143 durch\n"
    "       SIGTERM\n",
};

// The console's ways: a control key, the window closed, the session ended.
constexpr HelpNotes kWindowsHelp = {
    R"(Strg+C und Strg+Untbr beenden den Lauf nach der Datei, an der er gerade ist;
die Ausgabe wird vollständig geschrieben, eine letzte Zeile sagt, nach wie
vielen Dateien abgebrochen wurde und wie viele davon geändert wurden. Ebenso
endet er, wenn das Konsolenfenster geschlossen wird, der Benutzer sich abmeldet
oder Windows herunterfährt. Beendet ihn der Task-Manager oder taskkill /f, ist
ein Protokoll von --save-times auch dann vollständig.
)",
    R"(  tempalor-cli --date 1.6.2020 --files-from liste.txt
      die Dateien aus liste.txt, etwa die JPG-Dateien eines Ordnerbaums, wie
      PowerShell sie mit
      Get-ChildItem -Recurse -File -Filter *.jpg fotos | % FullName > liste.txt
      schreibt (UTF-16 und Zeilenenden CR LF werden gelesen)
)",
    R"(  tempalor-cli -R --set modified,created --date 1.6.2020 fotos
      ein ganzer Ordnerbaum, Änderungs- und Erstellungszeit
)",
    "  130  durch Strg+C oder Strg+Untbr beendet, 143 durch Schließen der Konsole,\n"
    "       Abmelden oder Herunterfahren\n",
};

constexpr std::string_view kHelpExamples = R"(
Beispiele:
  tempalor-cli --date 5.3.2003 *.jpg
      gibt allen JPG-Dateien den 5. März 2003; jede behält ihre Uhrzeit
  tempalor-cli --time 8 --dry-run bericht.txt
      zeigt, welche Zeit bericht.txt mit 08:00:00 bekäme, und schreibt nichts
  tempalor-cli --date 2023-12-24 --time 18:00 -- -entwurf.txt
      Datum und Uhrzeit zugleich, für einen Namen, der mit "-" beginnt
)";

constexpr std::string_view kHelpExamplesMore =
    R"(  tempalor-cli --shift -1h --save-times zeiten.log *.jpg
      stellt alle JPG-Dateien eine Stunde früher und hebt die alten Zeiten auf
  tempalor-cli --restore zeiten.log
      setzt sie wieder auf die alten Zeiten
  tempalor-cli --reference original.jpg kopie.jpg
      gibt kopie.jpg genau die Änderungszeit von original.jpg
  tempalor-cli --from-metadata --from-name --dry-run *.jpg *.mp4
      zeigt für jedes Foto und jeden Film die Aufnahmezeit, sonst die Zeit
      aus dem Namen, und woher sie kam
  tempalor-cli --from-tree /mnt/sicherung -R fotos
      gibt jeder Datei unter fotos die Zeit ihres Gegenstücks in der Sicherung
  tempalor-cli --from-csv zeiten.csv
      gibt jeder Datei aus zeiten.csv die Zeit, die dort für sie steht
)";

constexpr std::string_view kHelpExamplesLast =
    R"(  tempalor-cli --folders-from-newest archiv
      jeder Ordner unter archiv bekommt die Zeit seiner neuesten Datei

Rückgabewert:
  0    jede Datei wurde geändert oder nach der Regel übersprungen
  1    mindestens eine Datei ließ sich nicht ändern oder nicht lesen oder
       behielt ihre neue Zeit nicht, für eine ergab keine Quelle eine Zeit,
       das PROTOKOLL von --restore war beschädigt (der Rest wurde
       zurückgesetzt; die Meldung nennt die erste schlechte Zeile), oder
       die Ausgabe ließ sich nicht schreiben
  2    fehlerhafter Aufruf, ein Wert außerhalb seines Bereichs, unlesbare
       Referenz oder unbrauchbares PROTOKOLL (keine Datei wurde
       angefasst), oder eine LISTE ließ sich nicht
       (weiter) lesen (danach wurde nichts mehr geändert)
)";

}  // namespace

std::string HelpText(PathSyntax syntax) {
  const HelpNotes& notes = syntax == PathSyntax::Windows ? kWindowsHelp : kPosixHelp;
  std::string help(kHelpHead);
  help += OptionHelp(syntax);
  help += kHelpTail;
  help += notes.stopping;
  help += kHelpExamples;
  help += notes.tree_example;
  help += kHelpExamplesMore;
  help += notes.walk_example;
  help += kHelpExamplesLast;
  help += notes.stop_status;
  return help;
}

namespace {

// "der Monat 13 liegt nicht zwischen 1 und 12"
std::string RangeText(const OutOfRange& range) {
  static constexpr std::string_view kFields[] = {"das Jahr",   "der Monat",  "der Tag",
                                                 "die Stunde", "die Minute", "die Sekunde"};
  static constexpr std::string_view kMonths[] = {"Januar",    "Februar", "März",     "April",
                                                 "Mai",       "Juni",    "Juli",     "August",
                                                 "September", "Oktober", "November", "Dezember"};
  std::string text(kFields[static_cast<int>(range.field)]);
  text += ' ' + std::to_string(range.value);
  if (range.field == EntryField::Day) {
    text += " liegt im " + std::string(kMonths[range.month - 1]) + ' ' +
            std::to_string(range.year) + " nicht";
  } else {
    text += " liegt nicht";
  }
  return text + " zwischen " + std::to_string(range.low) + " und " + std::to_string(range.high);
}

// The texts as the window reads them, or, without --lenient, as scripts need them: whole, and
// every number inside its range.
std::string ParseChange(const CliOptions& options, const Clock& clock, const Zone& zone,
                        BatchChange& change) {
  change.set_date = options.set_date;
  change.set_time = options.set_time;
  OutOfRange range;
  if (options.set_date) {
    if (options.lenient) {
      // The header shows the day a day beyond its month's end carries over to.
      change.date = CarryOver(ParseDateEntry(options.date_text, clock, zone));
    } else if (const auto date = ParseDateStrict(options.date_text, &range)) {
      change.date = *date;
    } else if (range.high != 0) {
      return Quoted(options.date_text) + " ist kein Datum: " + RangeText(range);
    } else {
      return Quoted(options.date_text) + " ist kein Datum wie 5.3.2003 oder 2003-03-05";
    }
  }
  if (options.set_time) {
    if (options.lenient) {
      change.time = ParseTimeEntry(options.time_text);
    } else if (const auto time = ParseTimeStrict(options.time_text, &range)) {
      change.time = *time;
    } else if (range.high != 0) {
      return Quoted(options.time_text) + " ist keine Uhrzeit: " + RangeText(range);
    } else {
      return Quoted(options.time_text) + " ist keine Uhrzeit wie 8, 08:30 oder 08:30:15";
    }
  }
  return {};
}

// How the run was ended, in the help's words: Windows' console handler reports its keys as
// SIGINT and the console's or the session's end as SIGTERM.
std::string SignalName(int signal) {
  if constexpr (kHostPathSyntax == PathSyntax::Windows) {
    if (signal == SIGINT) return "Strg+C";
    if (signal == SIGTERM) return "Schließen der Konsole, Abmelden oder Herunterfahren";
  }
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP  // not on Windows
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
#endif
    default:
      return "Signal " + std::to_string(signal);
  }
}

// Keeps each file's old times in the log before the file is written, under the absolute name of
// the file the handle holds: the file written, whatever its name means by the time of a restore.
class SaveOldTimes final : public BatchWriteGuard {
 public:
  SaveOldTimes(TimeLogWriter& log, FileSystem& fs) : log_(log), fs_(fs) {}
  std::optional<FileSystemError> BeforeWrite(const std::string& entry, const FileStatus& old,
                                             const EntryHandle& handle) override {
    return Save(entry, old, handle, kLoggedModified);
  }
  // The record says which times the run changes, so that a restore puts back those only.
  std::optional<FileSystemError> BeforeWriteTimes(const std::string& entry, const FileStatus& old,
                                                  const EntryHandle& handle,
                                                  const TimesToSet& times) override {
    std::uint8_t changes = 0;
    if (times.modified) changes |= kLoggedModified;
    if (times.accessed) changes |= kLoggedAccessed;
    if (times.created) changes |= kLoggedCreated;
    if (changes == 0) changes = kLoggedModified;
    return Save(entry, old, handle, changes);
  }

  // The last refusal was of a file whose name could not be told, not of the log.
  bool Unnamed() const { return unnamed_; }
  // The name is there but too long for the system to give.
  bool NameTooLong() const { return too_long_; }

 private:
  std::optional<FileSystemError> Save(const std::string& entry, const FileStatus& old,
                                      const EntryHandle& handle, std::uint8_t changes) {
    TimeRecord record;
    HandlePath name = fs_.PathOfHandle(handle, entry);
    // A file whose name cannot be told (moved or deleted since it was opened, or too long) could
    // not be put back: it is not written.
    if (!name || !IsAbsoluteName(*name)) {
      unnamed_ = true;
      too_long_ = name.too_long;
      return ErrorFromErrno(name.too_long ? ENAMETOOLONG : ENOENT);
    }
    record.name = std::move(*name);
    record.mtime = old.m_mtime;
    record.mtime_ns = old.m_mtime_ns;
    record.atime = old.m_atime;
    record.atime_ns = old.m_atime_ns;
    record.has_btime = old.m_btime_reported;
    if (record.has_btime) {
      record.btime = old.m_btime;
      record.btime_ns = old.m_btime_ns;
    }
    record.changes = changes;
    return log_.Append(record);
  }

  TimeLogWriter& log_;
  FileSystem& fs_;
  std::atomic<bool> unnamed_{false};
  std::atomic<bool> too_long_{false};
};

// "01.08.2003 14:22:10,123456789"; without a zero part of a second unless `fraction` says.
std::string FormatExactTime(const NewTime& time, const Zone& zone, bool fraction) {
  std::string text = FormatTimestamp(time.mtime, "%d.%m.%Y %H:%M:%S", zone);
  if (fraction || time.nanoseconds != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ",%09d", static_cast<int>(time.nanoseconds));
    text += digits;
  }
  return text;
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
    if (io_.out_is_discarded) return;
    line_.clear();
    // Only a terminal's copy of the name is rewritten; any other takes the name as it is.
    if (io_.out_is_terminal) {
      AppendProgressLine(line_, EscapeForTerminal(entry), status, zone_, date_format_,
                         time_format_);
    } else {
      AppendProgressLine(line_, entry, status, zone_, date_format_, time_format_);
    }
    if (dry_run_) {
      line_ += " -> ";
      line_ += FormatTimestamp(mtime, date_format_, zone_);
      line_ += ' ';
      line_ += FormatTimestamp(mtime, time_format_, zone_);
      AppendSource();
    }
    source_ = {};
    line_ += '\n';
    io_.out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  // Comes right before the entry's ChangingTimes.
  void Found(const std::string&, std::string_view source) override { source_ = source; }

  void NoTimeFound(const std::string& entry, std::string_view text) override {
    ++no_time_;
    Message(Shown(entry, io_.err_is_terminal) + ": " + std::string(text));
  }
  int NoTimeFound() const { return no_time_; }

  // With only the modification time chosen, the line is the one above; with more, a dry run
  // shows each chosen time before and after, labelled as the status line labels it.
  void ChangingTimes(const std::string& entry, const FileStatus& status,
                     const TimesToSet& times) override {
    if (io_.out_is_discarded) return;
    if (!dry_run_ || (times.modified && !times.accessed && !times.created)) {
      BatchReport::ChangingTimes(entry, status, times);
      return;
    }
    line_.assign(Shown(entry, io_.out_is_terminal));
    const char* separator = ": ";
    for (const TimeKind kind : kTimeKinds) {
      const std::optional<NewTime>& time = TimeIn(times, kind);
      if (!time) continue;
      line_ += separator;
      separator = "; ";
      line_ += TimeLabel(kind);
      line_ += ' ';
      AppendDateAndTime(TimeOf(status, kind).mtime);
      line_ += " -> ";
      AppendDateAndTime(time->mtime);
    }
    AppendSource();
    source_ = {};
    line_ += '\n';
    io_.out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  void AlreadyDone(const std::string& entry, const FileStatus&) override {
    Message(Shown(entry, io_.err_is_terminal) +
            ": übersprungen, diese Datei wurde in diesem Lauf schon bearbeitet");
  }

  void NotKeptTime(const std::string& entry, const FileStatus& old, TimeKind kind, NewTime wanted,
                   NewTime kept) override {
    if (kind == TimeKind::Modified) {
      NotKept(entry, old, wanted, kept);
      return;
    }
    Message(Shown(entry, io_.err_is_terminal) + ": " + std::string(TimeLabel(kind)) + " " +
            FormatTimestamp(wanted.mtime, "%d.%m.%Y %H:%M:%S", zone_) +
            " hält das Dateisystem nicht, es hielte " +
            FormatTimestamp(kept.mtime, "%d.%m.%Y %H:%M:%S", zone_) +
            "; die Datei hat wieder ihre alten Zeiten.");
  }

  // "letzte Änderung", "letzter Zugriff", "erstellt": the words after the time in the status
  // line's texts.
  static std::string_view TimeLabel(TimeKind kind) {
    const std::string_view text = LoadString(kind == TimeKind::Modified   ? IDS_MODIFIED
                                             : kind == TimeKind::Accessed ? IDS_ACCESSED
                                                                          : IDS_CREATED);
    const std::size_t after = text.rfind("%S ");
    return after == std::string_view::npos ? text : text.substr(after + 3);
  }

  void Skipped(const std::string& entry, FileClass file_class, const FileStatus&) override {
    Message(ComposeSkipText(file_class, Shown(entry, io_.err_is_terminal)));
  }

  void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
    if (step == BatchStep::Record) {
      record_failed_ = true;
      if (save_ != nullptr && save_->Unnamed() && save_->NameTooLong()) {
        Message("Der Name von " + Shown(entry, io_.err_is_terminal) +
                " ist länger, als das System einen Namen nennt, also kann ihn das Protokoll "
                "nicht halten und die alte Zeit der Datei ist nicht gesichert; sie bleibt "
                "unverändert, und der Lauf endet hier.");
        return;
      }
      if (save_ != nullptr && save_->Unnamed()) {
        Message("Der Name von " + Shown(entry, io_.err_is_terminal) +
                " lässt sich nicht feststellen (umbenannt oder gelöscht?), also ist die alte "
                "Zeit der Datei nicht gesichert; sie bleibt unverändert, und der Lauf endet hier.");
        return;
      }
      Message(ComposeNamedFailureText(error.failure, Shown(log_, io_.err_is_terminal)) +
              " Die alte Zeit von " + Shown(entry, io_.err_is_terminal) +
              " ist nicht gesichert; die Datei bleibt unverändert, und der Lauf endet hier.");
      return;
    }
    Message(ComposeNamedFailureText(error.failure, Shown(entry, io_.err_is_terminal)));
  }

  // The file system stored another time than the one written (the kernel clamps silently): the
  // batch has put the file back and counts it as failed.
  void NotKept(const std::string& entry, const FileStatus&, NewTime wanted, NewTime kept) override {
    Message(Shown(entry, io_.err_is_terminal) + ": Die Zeit " +
            FormatExactTime(wanted, zone_, false) +
            " kann das Dateisystem nicht halten, es hielte " + FormatExactTime(kept, zone_, false) +
            "; die Datei hat wieder ihre alte Zeit.");
  }

  // The log of old times, named when it cannot be written, and what writes it.
  void SetLog(std::string_view log, const SaveOldTimes* save) {
    log_ = log;
    save_ = save;
  }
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
  std::string ShownErr(std::string_view name) const { return Shown(name, io_.err_is_terminal); }

 private:
  void AppendDateAndTime(Timestamp time) {
    line_ += FormatTimestamp(time, date_format_, zone_);
    line_ += ' ';
    line_ += FormatTimestamp(time, time_format_, zone_);
  }

  const CliStreams& io_;
  const bool dry_run_;
  const Zone& zone_;
  const std::string date_format_;
  const std::string time_format_;
  // " (EXIF)": where the time of a dry run's line came from.
  void AppendSource() {
    if (source_.empty()) return;
    line_ += " (";
    line_ += source_;
    line_ += ')';
  }

  std::string line_;         // reused for every line, so a long run allocates little per file
  std::string_view source_;  // where the next line's time was found
  int no_time_ = 0;
  std::string log_;
  const SaveOldTimes* save_ = nullptr;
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

// "„fotos“ ist ein Verzeichnis, keine Liste": a name that leads to what cannot be read as the
// file asked for (`wanted`: "keine Liste", "kein Protokoll").
std::string NotAFileText(std::string_view shown, NotAFile kind, std::string_view wanted) {
  std::string_view what = "keine gewöhnliche Datei";
  switch (kind) {
    case NotAFile::Directory:
      what = "ein Verzeichnis";
      break;
    case NotAFile::Fifo:
      what = "eine Pipe (FIFO)";
      break;
    case NotAFile::Device:
      what = "ein Gerät";
      break;
    case NotAFile::None:
    case NotAFile::Other:
      break;
  }
  return Quoted(shown) + " ist " + std::string(what) + ", " + std::string(wanted);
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
      return NotAFileText(CliReport::Shown(path, err_is_terminal), NotAFile::Directory,
                          "keine Liste");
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

// A restore's times, by the name its log gives: each time the run that saved it changed, and
// only those. A name whose record holds none has a modification time to fail on.
class RestoreRule final : public NewTimeRule {
 public:
  explicit RestoreRule(std::shared_ptr<const RestorePlan> plan) : plan_(std::move(plan)) {}
  NewTime Compose(const std::string& entry, const FileStatus& old) const override {
    return ComposeTimes(entry, old, TimeSelection{})[0].value_or(NewTime{});
  }
  std::array<std::optional<NewTime>, 3> ComposeTimes(const std::string& entry, const FileStatus&,
                                                     const TimeSelection& kinds) const override {
    std::array<std::optional<NewTime>, 3> times;
    const std::optional<TimeRecord> record = plan_->FindTimes(entry);
    const std::uint8_t recorded = record ? Recorded(*record) : 0;
    if (recorded == 0) {  // a modification time to fail on
      if (kinds.modified) times[0] = NewTime{};
      return times;
    }
    const NewTime each[3] = {{record->mtime, record->mtime_ns},
                             {record->atime, record->atime_ns},
                             {record->btime, record->btime_ns}};
    for (const TimeKind kind : kTimeKinds) {
      if (kinds.Has(kind) && (recorded & Bit(kind)) != 0) {
        times[static_cast<int>(kind)] = each[static_cast<int>(kind)];
      }
    }
    return times;
  }

 private:
  static std::uint8_t Bit(TimeKind kind) {
    return kind == TimeKind::Modified   ? kLoggedModified
           : kind == TimeKind::Accessed ? kLoggedAccessed
                                        : kLoggedCreated;
  }
  // A creation time the system did not report is not put back.
  static std::uint8_t Recorded(const TimeRecord& record) {
    return record.has_btime ? record.changes
                            : static_cast<std::uint8_t>(record.changes & ~kLoggedCreated);
  }
  std::shared_ptr<const RestorePlan> plan_;
};

// Why a run does not begin: a usage error (said with the usage lines) or a refusal of what the
// arguments name. Nothing has been touched.
struct Refusal {
  std::string text;
  bool usage = false;
};

// What a run does, made from the options before any file is touched.
struct Plan {
  BatchChange change;
  std::optional<TimeShift> shift;
  std::unique_ptr<NewTimeRule> rule;
  std::string head;  // the first lines: how the texts were understood
  // With --restore: the files to put back, also the rule's.
  std::shared_ptr<const RestorePlan> restore;
  std::vector<std::string> csv_names;  // with no names given, the CSV's are the list
  bool log_damaged = false;
  std::optional<TimeLogWriter> log;
  BatchScope scope;
  FilesSeen seen;  // each file at most once per run, whichever name reaches it
};

// The run's values, read from their texts.
std::optional<Refusal> ReadValues(const CliOptions& options, const Clock& clock, const Zone& zone,
                                  Plan& plan) {
  if (std::string problem = ParseChange(options, clock, zone, plan.change); !problem.empty()) {
    return Refusal{std::move(problem), true};
  }
  if (options.Has(TimeSource::Shift) && !(plan.shift = ParseTimeShift(options.shift_text))) {
    return Refusal{Quoted(options.shift_text) +
                       " ist keine Verschiebung wie +1h, -2d3h, +30m oder +45s" +
                       " von höchstens " + std::to_string(kMaxShiftDays) + " Tagen (10.000 Jahren)",
                   true};
  }
  return std::nullopt;
}

// How the new times are made; everything the rule needs is read here, before any file is
// touched.
std::optional<Refusal> BuildRule(const CliOptions& options, const CliStreams& io,
                                 const CliSystem& system, const Zone& zone, Plan& plan) {
  const auto shown = [&](std::string_view name) {
    return CliReport::Shown(name, io.err_is_terminal);
  };
  const BatchChange& change = plan.change;
  if (options.Has(TimeSource::Found)) {
    BuiltChain built = BuildChain(options, system.fs, zone, CliReport::Shown, io.err_is_terminal);
    if (!built.problem.empty()) return Refusal{std::move(built.problem), built.usage};
    std::string sources;
    for (const auto& finder : built.chain) {
      if (!sources.empty()) sources += ", ";
      sources += finder->Option();
    }
    plan.head += "Quellen: " + sources + '\n';
    if (plan.shift) plan.head += "Verschiebung: " + FormatTimeShift(*plan.shift) + '\n';
    plan.csv_names = std::move(built.csv_names);
    plan.rule =
        std::make_unique<ChainRule>(std::move(built.chain), options.set_times, plan.shift, zone);
  } else if (options.Has(TimeSource::Reference)) {
    const std::string path(options.reference_path);
    const StatusResult status = system.fs.GetStatus(path);
    if (!status) return Refusal{ComposeNamedFailureText(status.error().failure, shown(path))};
    // Each time from its counterpart in the reference file.
    NewTime times[3];
    for (const TimeKind kind : kTimeKinds) {
      NewTime& time = times[static_cast<int>(kind)];
      time = ComposeFromReference(WithTimeAsModified(*status, kind), change.set_date, change.date,
                                  change.set_time, change.time, zone);
      if (options.set_times.Has(kind) && !time.mtime.IsValid()) {
        return Refusal{ComposeNamedFailureText(FailureClass::Generic, shown(path))};
      }
    }
    plan.head +=
        "Referenz: " + FormatExactTime({status->m_mtime, status->m_mtime_ns}, zone, true) + '\n';
    plan.rule = std::make_unique<ReferenceRule>(times[0], times[1], times[2]);
  } else if (options.Has(TimeSource::Shift)) {
    plan.head += "Verschiebung: " + FormatTimeShift(*plan.shift) + '\n';
    plan.rule = std::make_unique<ShiftRule>(*plan.shift, zone);
  } else if (options.Has(TimeSource::Now)) {
    const ClockReading now = system.clock.NowExact();
    plan.head += "Jetzt: " + FormatTimestamp(now.time, "%d.%m.%Y %H:%M:%S", zone) + '\n';
    plan.rule = std::make_unique<FixedRule>(NewTime{now.time, now.nanoseconds});
  } else if (options.Has(TimeSource::Restore)) {
    const std::string path(options.restore_path);
    auto restore = std::make_shared<RestorePlan>();
    TimeLogRead read = ReadTimeLogFile(path, kMaxTimeLogBytes, restore.get());
    if (read.error) return Refusal{ComposeNamedFailureText(read.error->failure, shown(path))};
    if (read.not_a_file != NotAFile::None) {
      return Refusal{NotAFileText(shown(path), read.not_a_file, "kein Protokoll")};
    }
    if (read.too_large) {
      return Refusal{Quoted(shown(path)) +
                     " ist größer als 2 GiB; so große Protokolle liest --restore nicht"};
    }
    plan.restore = std::move(restore);
    TimeLogContents& contents = read.contents;
    if (contents.version == 1) {
      io.err << kProgram << ": " << shown(path)
             << " ist ein Protokoll der Version 1: seine Namen gelten wie bisher vom "
                "Arbeitsordner aus\n";
    }
    plan.rule = std::make_unique<RestoreRule>(plan.restore);
    plan.head += "Protokoll: " + CliReport::Shown(path, io.out_is_terminal) + ", " +
                 std::to_string(plan.restore->size()) + " Dateien\n";
    if (contents.first_bad_line != 0) {
      // What the sound records say is still put back; the run ends with a failure.
      plan.log_damaged = true;
      io.err << kProgram << ": " << shown(path) << ", Zeile " << contents.first_bad_line << ": "
             << (contents.first_bad_is_cut ? "unvollständiger Eintrag" : "beschädigter Eintrag")
             << "; die übrigen Einträge gelten\n";
    }
  } else if (options.Has(TimeSource::FromNewest)) {
    // Each folder's time comes from the files below it, as the walk finds them.
    plan.head += "Ordner: Zeit der neuesten Datei darunter\n";
    plan.rule = std::make_unique<FixedRule>(NewTime{});
  } else {
    plan.rule = std::make_unique<FieldsRule>(change.set_date, change.date, change.set_time,
                                             change.time, zone);
  }
  // A restore sets each time its log says was changed; the rule has the others not.
  plan.scope.times = options.Has(TimeSource::Restore)
                         ? TimeSelection{true, true, kCreationTimeSettable}
                         : options.set_times;
  plan.scope.folders = options.folders || options.Has(TimeSource::FromNewest);
  // A restore sets recorded times, not new ones from old: a file under two names in the log is
  // set at each, its first record (the time before every run) last, so that one stays.
  plan.scope.seen = options.Has(TimeSource::Restore) ? nullptr : &plan.seen;
  if (!options.set_times.OnlyModified()) {
    std::string chosen;
    for (const TimeKind kind : kTimeKinds) {
      if (!options.set_times.Has(kind)) continue;
      if (!chosen.empty()) chosen += ", ";
      chosen += CliReport::TimeLabel(kind);
    }
    plan.head += "Zeiten: " + chosen + '\n';
  }
  if (change.set_date) plan.head += "Datum: " + FormatDateEntry(change.date) + '\n';
  if (change.set_time) plan.head += "Zeit: " + FormatTimeEntry(change.time) + '\n';
  return std::nullopt;
}

// The log of old times, made last, so that nothing is created when anything before fails.
std::optional<Refusal> OpenLog(const CliOptions& options, const CliStreams& io, Plan& plan) {
  if (!options.save_times) return std::nullopt;
  const std::string path(options.save_times_path);
  const std::string shown = CliReport::Shown(path, io.err_is_terminal);
  TimeLogWriter::Opened opened =
      options.dry_run ? TimeLogWriter::Check(path) : TimeLogWriter::Open(path);
  if (opened.problem == TimeLogWriter::OpenProblem::NotALog) {
    return Refusal{Quoted(shown) + " ist kein Protokoll von --save-times"};
  }
  if (opened.problem == TimeLogWriter::OpenProblem::OldVersion) {
    // Its names are relative to some working folder; this version's are absolute.
    return Refusal{Quoted(shown) +
                   " ist ein Protokoll der Version 1, dessen Namen vom Arbeitsordner aus gelten; "
                   "an ein solches hängt diese Version nichts an. Bitte ein neues PROTOKOLL "
                   "angeben; --restore liest das alte weiterhin"};
  }
  if (opened.problem == TimeLogWriter::OpenProblem::System) {
    return Refusal{ComposeNamedFailureText(opened.error.failure, shown)};
  }
  if (opened.log) plan.log.emplace(std::move(*opened.log));
  return std::nullopt;
}

// The entries handed to one batch, serial or parallel, until a signal or a failed record ends
// the run.
class EntryRun {
 public:
  EntryRun(const NewTimeRule& rule, BatchPolicy policy, FileSystem& fs, CliReport& report,
           unsigned jobs, BatchWriteGuard* guard, const StopFlag* stop, const BatchScope& scope)
      : report_(report), stop_(stop) {
    if (jobs > 1) {
      parallel_.emplace(rule, policy, fs, report, jobs, guard, stop, scope);
    } else {
      serial_.emplace(rule, policy, fs, report, guard);
      serial_->SetScope(scope);
    }
  }

  bool Stopped() const { return stop_ != nullptr && *stop_ != 0; }
  int StopSignal() const { return stop_ != nullptr ? static_cast<int>(*stop_) : 0; }

  // False once a signal asks for the end: the file in hand is finished, no other is touched.
  // False too once the run has ended, when the log of old times could not be written.
  bool Apply(const std::string& name) {
    if (Stopped()) return false;
    bool more = true;
    if (parallel_) {
      parallel_->Apply(name);
      more = !report_.RecordFailed();
    } else {
      more = serial_->Apply(name);
    }
    ++handled_;
    return more && !Stopped();
  }

  // An entry a walk opened, written through its handle on this thread, at its turn. A rule
  // given makes this entry's times (a run on one thread only).
  bool ApplyOpened(const std::string& name, StatusResult opened, const NewTimeRule* rule = nullptr,
                   std::string_view relative = {}) {
    if (Stopped()) return false;
    bool more = true;
    if (parallel_) {
      assert(rule == nullptr);
      parallel_->ApplyOpened(name, std::move(opened), relative);
      more = !report_.RecordFailed();
    } else {
      more = serial_->Apply(name, std::move(opened), rule, relative);
    }
    ++handled_;
    return more && !Stopped();
  }

  // A name a walk listed, opened by a worker in that folder.
  bool ApplyListed(std::string&& path, const FolderName& name, std::string_view relative,
                   const ListedIn& folder, std::uint64_t key, bool one_file_system) {
    if (Stopped()) return false;
    parallel_->ApplyListed(std::move(path), name, relative, folder, key, one_file_system);
    ++handled_;
    return !report_.RecordFailed() && !Stopped();
  }

  ParallelBatch* Parallel() { return parallel_ ? &*parallel_ : nullptr; }

  // What the workers hold is finished; after a signal, nothing not yet begun is touched. After
  // an old time that could not be kept, nothing more is handed on.
  void Finish() {
    if (!parallel_) return;
    parallel_->Finish();
    handled_ = parallel_->Handled();
  }

  std::size_t Handled() const { return handled_; }
  const SkipCounts& Skipped() const {
    return parallel_ ? parallel_->Skipped() : serial_->Skipped();
  }
  int Written() const { return parallel_ ? parallel_->Written() : serial_->Written(); }
  int Failures() const { return parallel_ ? parallel_->Failures() : serial_->Failures(); }

 private:
  CliReport& report_;
  const StopFlag* stop_;
  std::optional<Batch> serial_;
  std::optional<ParallelBatch> parallel_;
  std::size_t handled_ = 0;
};

// -R and --folders-from-newest: a named folder is walked, each name found handed to the run with
// the handle it was opened by; each folder after everything inside it.
class TreeRun final : public WalkVisitor, public WalkNotes {
 public:
  TreeRun(const CliOptions& options, FolderReader& reader, EntryRun& run, CliReport& report)
      : reader_(reader),
        run_(run),
        report_(report),
        walk_(options.recursive || options.Has(TimeSource::FromNewest)),
        from_newest_(options.Has(TimeSource::FromNewest)),
        options_(WalkOptionsFor(options.one_file_system, run.Parallel(), walk_)) {
    // Workers open the names the walk lists; what is no file to change is told at its turn.
    if (ParallelBatch* parallel = run_.Parallel(); parallel != nullptr && walk_ && !from_newest_) {
      parallel->WalkWith(reader_, *this);
      parallel_ = parallel;
    }
  }
  // What is still in flight is told to this run's notes while they are there.
  ~TreeRun() override {
    if (parallel_ != nullptr) run_.Finish();
  }
  TreeRun(const TreeRun&) = delete;
  TreeRun& operator=(const TreeRun&) = delete;

  // A name of the command line, a log or a list.
  bool Named(const std::string& name) {
    // A network path is skipped and counted whole, never walked.
    if (!walk_ || IsNetworkPath(name)) return run_.Apply(name);
    FoundEntry named = reader_.OpenNamed(name);
    if (named.kind == FoundKind::File) {
      // No folder: changed as any listed name, except where only folders change.
      return from_newest_ ? !run_.Stopped() : run_.Apply(name);
    }
    if (!named.opened) {
      Unreadable(name, named.opened.error());
      return !run_.Stopped();
    }
    root_ = name;
    ++walks_;
    return WalkTree(reader_, name, std::move(named), options_, *this) && !run_.Stopped();
  }

  bool Entered(const std::string&, const FileStatus&) override {
    newest_.Enter();
    return !run_.Stopped();
  }
  bool Found(const std::string& path, StatusResult opened) override {
    newest_.File(*opened);
    if (from_newest_) return !run_.Stopped();
    return run_.ApplyOpened(path, std::move(opened), nullptr, RelativeToRoot(path));
  }
  bool Left(const std::string& path, StatusResult opened) override {
    const std::optional<NewTime> newest = newest_.Leave();
    if (!from_newest_) {
      return run_.ApplyOpened(path, std::move(opened), nullptr, RelativeToRoot(path));
    }
    // A folder with no file below it keeps its times: nothing to take them from.
    if (!newest) return !run_.Stopped();
    const FixedRule rule(*newest);
    return run_.ApplyOpened(path, std::move(opened), &rule);
  }
  std::optional<bool> Listed(std::string& path, const FolderName& name,
                             const ListedIn& folder) override {
    if (parallel_ == nullptr) return std::nullopt;
    const std::string_view relative = RelativeToRoot(path);
    return run_.ApplyListed(std::move(path), name, relative, folder, (walks_ << 32) | folder.serial,
                            options_.one_file_system);
  }
  // What the walk finds itself waits for its turn behind the names handed on before it.
  void PassedLink(const std::string& path) override {
    if (parallel_ != nullptr) return parallel_->ApplyNote(ParallelBatch::Note::Link, path);
    NoteLink(path);
  }
  void PassedOtherDevice(const std::string& path) override {
    if (parallel_ != nullptr) return parallel_->ApplyNote(ParallelBatch::Note::OtherDevice, path);
    NoteOtherDevice(path);
  }
  void Unreadable(const std::string& path, const FileSystemError& error) override {
    if (parallel_ != nullptr) {
      return parallel_->ApplyNote(ParallelBatch::Note::Unreadable, path, error);
    }
    NoteUnreadable(path, error);
  }

  void NoteLink(const std::string& path) override {
    ++links_;
    report_.Message(report_.ShownErr(path) + ": eine Verknüpfung, übersprungen (nicht verfolgt)");
  }
  void NoteOtherDevice(const std::string& path) override {
    ++other_devices_;
    report_.Message(report_.ShownErr(path) +
                    ": auf einem anderen Dateisystem, übersprungen (--one-file-system)");
  }
  void NoteUnreadable(const std::string& path, const FileSystemError& error) override {
    ++failures_;
    report_.Failed(path, BatchStep::Read, error);
  }
  void Abandoned(const std::string&) override { newest_.Leave(); }

  int Links() const { return links_; }
  int OtherDevices() const { return other_devices_; }
  int Failures() const { return failures_; }

 private:
  FolderReader& reader_;
  EntryRun& run_;
  CliReport& report_;
  // The handles each walk may hold, from the descriptors free read once for the run (by the
  // parallel run where there is one), not again for each folder named.
  static WalkOptions WalkOptionsFor(bool one_file_system, const ParallelBatch* parallel,
                                    bool walk) {
    WalkOptions walk_options{one_file_system};
    if (walk) {
      walk_options.open_levels =
          OpenLevelsFor(parallel != nullptr ? parallel->HandlesFreeAtStart() : HandlesFree());
    }
    return walk_options;
  }

  const bool walk_;
  const bool from_newest_;
  const WalkOptions options_;
  // A name the walk found, as another tree knows it: relative to the folder walked ("." for that
  // folder itself).
  std::string_view RelativeToRoot(std::string_view path) const {
    if (!path.starts_with(root_)) return path;
    path.remove_prefix(root_.size());
    const auto separator = [](char c) {
      return c == '/' || (kHostPathSyntax == PathSyntax::Windows && c == '\\');
    };
    if (!path.empty() && separator(path.front())) path.remove_prefix(1);
    return path.empty() ? std::string_view(".") : path;
  }

  ParallelBatch* parallel_ = nullptr;  // where the walk's names go, when not done here
  std::uint64_t walks_ = 0;            // the folders named and walked so far
  std::string root_;                   // the folder being walked, as named
  NewestBelow newest_;
  int links_ = 0;
  int other_devices_ = 0;
  int failures_ = 0;
};

// Hands every name to the run: the command line's, the log's, then each list's as it comes.
// Returns the exit status of a list that could not be read on, or none.
std::optional<int> RunEntries(const CliOptions& options, const CliStreams& io, const Plan& plan,
                              OpenLists& lists, EntryRun& run, TreeRun& tree, CliReport& report,
                              const StopFlag* stop) {
  const auto apply = [&](const std::string& name) { return tree.Named(name); };
  for (const std::string* file : options.files) {
    if (!apply(*file)) return std::nullopt;
  }
  for (std::size_t i = 0; plan.restore && i < plan.restore->size(); ++i) {
    if (!apply(std::string(plan.restore->Name(i)))) return std::nullopt;
  }
  for (const std::string& name : plan.csv_names) {
    if (!apply(name)) return std::nullopt;
  }
  const char separator = options.null_separated ? '\0' : '\n';
  for (std::size_t i = 0; i < options.lists.size(); ++i) {
    FdSource file_source(lists.Fd(i));
    ByteSource& raw = options.lists[i] == "-" ? io.in : file_source;
    // Windows programs end lines with CRLF, and a shell's redirection writes UTF-16.
    DecodedListSource decoded(raw);
    ByteSource& source = kHostPathSyntax == PathSyntax::Windows ? decoded : raw;
    // A list that comes slowly is done as it comes: what has arrived goes to the workers
    // before the next read waits.
    HandOnBeforeReading handing_on(source, run.Parallel());
    const ListOutcome outcome = ReadList(handing_on, separator, apply, stop);
    if (outcome.error != 0) {
      // What was read before is done and reported; nothing after the failed read is touched.
      run.Finish();
      const std::string name = options.lists[i] == "-"
                                   ? std::string("die Standardeingabe")
                                   : CliReport::Shown(options.lists[i], io.err_is_terminal);
      report.Message(ComposeNamedFailureText(FailureClassFromErrno(outcome.error), name) +
                     " Bis dahin gelesene Namen: " + std::to_string(outcome.names) +
                     "; danach wurde nichts mehr geändert.");
      return kExitUsage;
    }
    if (outcome.stopped) return std::nullopt;
  }
  return std::nullopt;
}

// The summary of what was skipped, a line when a signal ended the run, and the exit status.
int Report(const CliOptions& options, const CliStreams& io, const Plan& plan, EntryRun& run,
           const TreeRun& tree, CliReport& report) {
  run.Finish();
  const SkipCounts& skipped = run.Skipped();
  if (skipped.Total() > 0) {
    io.err << ComposeSummary(skipped.read_only, skipped.directories, skipped.network) << '\n';
  }
  if (report.NoTimeFound() > 0) io.err << "Ohne gefundene Zeit: " << report.NoTimeFound() << '\n';
  if (tree.Links() > 0) io.err << "Verknüpfungen (nicht verfolgt): " << tree.Links() << '\n';
  if (tree.OtherDevices() > 0) {
    io.err << "Auf anderen Dateisystemen: " << tree.OtherDevices() << '\n';
  }
  if (run.Stopped()) {
    const std::string done = options.dry_run ? std::string("nichts geändert (--dry-run)")
                                             : std::to_string(run.Written()) + " davon geändert";
    report.Message("Abbruch durch " + SignalName(run.StopSignal()) + " nach " +
                   std::to_string(run.Handled()) + " Dateien; " + done + ".");
    return 128 + run.StopSignal();
  }
  return run.Failures() > 0 || tree.Failures() > 0 || plan.log_damaged ? kExitFailure
                                                                       : kExitSuccess;
}

}  // namespace

int RunCli(std::span<const std::string> args, const CliStreams& io, const CliSystem& system) {
  const auto refuse = [&](const Refusal& refusal) {
    const std::string text =
        io.err_is_terminal && refusal.usage ? EscapeForTerminal(refusal.text) : refusal.text;
    io.err << kProgram << ": " << text << '\n';
    if (refusal.usage) io.err << kUsage << "Mehr dazu: tempalor-cli --help\n";
    io.err.flush();
    return kExitUsage;
  };
  CliOptions options;
  if (std::string problem = ParseArguments(args, options); !problem.empty()) {
    return refuse({std::move(problem), true});
  }
  if (options.help) {
    io.out << HelpText(kHostPathSyntax);
    io.out.flush();
    return kExitSuccess;
  }
  if (options.version) {
    io.out << VersionText(kProgram);
    io.out.flush();
    return kExitSuccess;
  }

  // One zone for the whole run, as for the window's.
  const Zone& zone = SystemZone();
  zone.Refresh();
  Plan plan;
  if (const auto refusal = ReadValues(options, system.clock, zone, plan)) return refuse(*refusal);
  OpenLists lists;
  for (const std::string_view list : options.lists) {
    if (std::string problem = lists.Open(list, io.err_is_terminal); !problem.empty()) {
      return refuse({std::move(problem)});
    }
  }
  if (const auto refusal = BuildRule(options, io, system, zone, plan)) return refuse(*refusal);
  if (const auto refusal = OpenLog(options, io, plan)) return refuse(*refusal);
  io.out << plan.head;

  CliReport report(io, options.dry_run, zone);
  std::optional<SaveOldTimes> save;
  if (plan.log) save.emplace(*plan.log, system.fs);
  report.SetLog(options.save_times_path, save ? &*save : nullptr);
  // On a terminal each line is out before the next file is touched, so one file at a time.
  // A walk's names go to workers only where a folder's handle can be handed to them; the
  // newest file below each folder is found on one thread.
  FolderReader& folders = system.folders != nullptr ? *system.folders : RealFolderReader();
  const bool serial_walk =
      options.Has(TimeSource::FromNewest) || (options.recursive && !folders.SharesFolders());
  const unsigned jobs =
      io.out_is_terminal || io.err_is_terminal || !system.parallel_safe || serial_walk ? 1
      : options.jobs != 0 ? options.jobs
                          : ParallelBatch::DefaultJobs();
  if (jobs <= 1) plan.seen.OnOneThread();
  EntryRun run(*plan.rule, options.dry_run ? BatchPolicy::DryRun : BatchPolicy::NameEachFailure,
               system.fs, report, jobs, save ? &*save : nullptr, system.stop, plan.scope);
  TreeRun tree(options, folders, run, report);
  int status = 0;
  if (const auto list_failed =
          RunEntries(options, io, plan, lists, run, tree, report, system.stop)) {
    status = *list_failed;
  } else {
    status = Report(options, io, plan, run, tree, report);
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
