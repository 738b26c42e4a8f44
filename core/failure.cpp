/*
 * Turns an errno into one of a small set of failure classes, and a class into a German sentence
 * with a "%1" gap for the file. ErrorFromErrno pairs the class with the raw code, while the text
 * functions start from the class alone and need no errno. Nothing here reads or sets errno: the
 * code comes in as an argument, and no state is kept between calls.
 */
#include "failure.h"

#include <cerrno>

namespace tempalor {

FailureClass FailureClassFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return FailureClass::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return FailureClass::BadPath;
    case EMFILE:
    case ENFILE:
      return FailureClass::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureClass::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return FailureClass::SharingViolation;
    case EIO:
    case ENXIO:
    case ENODEV:
      return FailureClass::HardIO;
    case ENOSPC:
#ifdef EDQUOT  // not in every C library's table (mingw's)
    // A used-up quota is reported as a full disk, even if the disk itself still has room.
    case EDQUOT:
#endif
      return FailureClass::DiskFull;
    default:
      return FailureClass::Generic;
  }
}

// Several codes share a class, so the raw one is kept: EACCES and EROFS both give AccessDenied but
// stay distinct in system_code.
FileSystemError ErrorFromErrno(int error) {
  return FileSystemError{FailureClassFromErrno(error), error};
}

std::string_view FailureMessage(FailureClass failure) {
  switch (failure) {
    case FailureClass::FileNotFound:
      return "%1 wurde nicht gefunden.";
    case FailureClass::BadPath:
      return "%1 enthält eine ungültige Pfadangabe.";
    case FailureClass::TooManyOpenFiles:
      return "%1 konnte nicht geöffnet werden, da zu viele Dateien geöffnet sind.";
    case FailureClass::AccessDenied:
      return "Zugriff auf %1 wurde verwehrt.";
    case FailureClass::InvalidFile:
      return "Eine ungültige Dateikennung war mit %1 verbunden.";
    case FailureClass::RemoveCurrentDir:
      return "Das Verzeichnis %1 konnte nicht entfernt werden, da es das aktuelle Verzeichnis "
             "ist. ";
    case FailureClass::DirectoryFull:
      return "%1 konnte nicht erstellt werden, da das Verzeichnis voll ist.";
    case FailureClass::BadSeek:
      return "Positionierungsfehler auf %1.";
    case FailureClass::HardIO:
      return "Ein Hardware-E/A-Fehler wurde während des Zugriffs auf %1 gemeldet.";
    case FailureClass::SharingViolation:
      return "Eine Zugriffsverletzung ist während des Zugriffs auf %1 aufgetreten.";
    case FailureClass::LockViolation:
      return "Eine Sperrverletzung ist während des Zugriffs auf %1 aufgetreten.";
    case FailureClass::DiskFull:
      return "Beim Zugriff auf %1 wurde ein voller Datenträger gemeldet.";
    case FailureClass::EndOfFile:
      return "Es wurde versucht, auf eine Stelle hinter dem Ende von %1 zuzugreifen.";
    case FailureClass::Generic:
      break;
  }
  // Outside the switch, so Generic and a value that is no enumerator both get a text.
  return "Ein unbekannter Fehler ist beim Zugriff auf %1 aufgetreten.";
}

std::string ComposeNamedFailureText(FailureClass failure, std::string_view file) {
  std::string text(FailureMessage(failure));
  // The search is over before the name goes in, so a file called "a%1" keeps its own "%1".
  if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, file);
  return text;
}

std::string ComposeFailureText(FailureClass failure) {
  return ComposeNamedFailureText(failure, kUnnamedFile);
}

}  // namespace tempalor
