// Writes bash's completion for tempalor-cli from the options table, at build time, so that an
// option added to the table completes without a second list to keep.
//   tempalor_make_completion OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace tempalor {
namespace {

// Names go into the script unquoted, as words and as case patterns.
bool IsPlainName(std::string_view name) {
  // The ASCII ranges are compared by hand, so no locale lets another letter through. "|", ")", a
  // quote or a blank gives false, since each would change what the script means.
  for (const char c : name) {
    const bool plain =
        c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return false;
  }
  // An empty name is not plain either, which is why main skips a missing short name before it
  // asks.
  return !name.empty();
}

// "-R|--recursive": a row's names as a case pattern.
std::string Names(const OptionRow& row) {
  std::string pattern;
  for (const std::string_view name : {row.long_name, row.short_name}) {
    if (name.empty()) continue;
    if (!pattern.empty()) pattern += '|';
    pattern += name;
  }
  return pattern;
}

// "--date|--time": the names of the rows whose values are of that kind, without choices.
std::string Pattern(ValueKind kind) {
  std::string pattern;
  for (const OptionRow& row : OptionTable()) {
    // Rows with choices get a branch of their own in Script, so they stay out of the shared one:
    // --set takes a text but is missing from the Text pattern.
    if (row.value != kind || !row.choices.empty()) continue;
    if (!pattern.empty()) pattern += '|';
    pattern += Names(row);
  }
  // Empty when no row fits. Script then leaves the branch out, since a case branch without a
  // pattern is a syntax error in bash.
  return pattern;
}

// Choices are plain words too: they go into the script in single quotes.
bool ArePlainWords(std::string_view words) {
  // An empty text passes, so a row without choices needs no test of its own in main.
  for (const char c : words) {
    if (c != ' ' && !IsPlainName(std::string_view(&c, 1))) return false;
  }
  return true;
}

// Puts the script together in the order bash runs it: a fixed head that finds the option and the
// word, one case branch per kind of value, then names or files when no branch returned. bash takes
// the first branch that matches.
std::string Script() {
  std::string names;
  for (const OptionRow& row : OptionTable()) {
    for (const std::string_view name : {row.long_name, row.short_name}) {
      if (name.empty()) continue;
      if (!names.empty()) names += ' ';
      names += name;
    }
  }
  // For "--jobs=4" split by bash, the words are "--jobs", "=" and "4", so the option stands two
  // back and prefix stays empty. Unsplit, prefix becomes "--jobs=" and has to be put before each
  // reply again.
  std::string script =
      "# bash completion for tempalor-cli, made from its table of options when it was built.\n"
      "\n"
      "# File names (and the extra words given) for the word being completed.\n"
      "_tempalor_cli_files() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "  local word\n"
      "  for word; do\n"
      "    [[ $word == \"$cur\"* ]] && COMPREPLY+=(\"$word\")\n"
      "  done\n"
      "}\n"
      "\n"
      "_tempalor_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} option= prefix= i\n"
      "  ((COMP_CWORD > 0)) && option=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  # bash splits \"--jobs=4\" at \"=\"; without that split the value follows \"=\" here.\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $option == = ]]; then\n"
      "    option=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  elif [[ $cur == --*=* ]]; then\n"
      "    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  # After \"--\" every word is a name.\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    if [[ ${COMP_WORDS[i]} == -- && ${COMP_WORDS[i - 1]} != = ]]; then\n"
      "      _tempalor_cli_files\n"
      "      return 0\n"
      "    fi\n"
      "  done\n"
      "  case $option in\n";
  for (const OptionRow& row : OptionTable()) {
    if (row.choices.empty()) continue;
    // After the last comma, the next word of a list.
    script += "    " + Names(row) + ")\n";
    // For "modified,ac" the part after the last comma is "ac" and listed is "modified,". The reply
    // "accessed" becomes "modified,accessed" below, because bash replaces the whole word.
    script += "      local listed=${cur%\"${cur##*,}\"}\n";
    script += "      mapfile -t COMPREPLY < <(compgen -W '" + std::string(row.choices) +
              "' -- \"${cur##*,}\")\n";
    script += "      COMPREPLY=(\"${COMPREPLY[@]/#/$prefix$listed}\")\n      return 0 ;;\n";
  }
  if (const std::string text = Pattern(ValueKind::Text); !text.empty()) {
    // COMPREPLY is still empty here, so free text offers nothing; without the branch, file names
    // would be offered.
    script += "    " + text + ")\n      return 0 ;;\n";
  }
  for (const OptionRow& row : OptionTable()) {
    if (row.value != ValueKind::Count) continue;
    // A value with no range offers no choices.
    script += "    " + Names(row) + ")\n";
    // The first comparison keeps the unsigned difference from wrapping, the second keeps the list
    // short. --jobs, with 1 to 64, gets all 64 numbers.
    if (row.most >= row.fewest && row.most - row.fewest < 1000) {
      script += "      mapfile -t COMPREPLY < <(compgen -W '";
      for (unsigned n = row.fewest; n <= row.most; ++n) {
        script += std::to_string(n);
        if (n < row.most) script += ' ';
      }
      script += "' -- \"$cur\")\n";
    }
    script += "      COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n      return 0 ;;\n";
  }
  if (const std::string file = Pattern(ValueKind::File); !file.empty()) {
    script += "    " + file + ")\n      _tempalor_cli_files\n";
    script += "      COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n      return 0 ;;\n";
  }
  if (const std::string list = Pattern(ValueKind::List); !list.empty()) {
    // The "-" is an extra word beside the file names, as --files-from reads standard input under
    // that name.
    script += "    " + list + ")\n      _tempalor_cli_files -\n";
    script += "      COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n      return 0 ;;\n";
  }
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W '" +
      names +
      "' -- \"$cur\")\n"
      "  else\n"
      "    _tempalor_cli_files\n"
      "  fi\n"
      "  return 0\n"
      "}\n"
      "\n"
      "complete -F _tempalor_cli tempalor-cli\n";
  return script;
}

}  // namespace
}  // namespace tempalor

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Aufruf: tempalor_make_completion AUSGABE\n", stderr);
    return 2;
  }
  // The whole table is checked before the output is opened, so a name that does not fit leaves an
  // existing file as it was.
  for (const tempalor::OptionRow& row : tempalor::OptionTable()) {
    for (const std::string_view name : {row.long_name, row.short_name}) {
      if (!name.empty() && !tempalor::IsPlainName(name)) {
        std::fprintf(stderr, "tempalor_make_completion: %.*s ist kein einfacher Name\n",
                     static_cast<int>(name.size()), name.data());
        return 1;
      }
    }
    if (!tempalor::ArePlainWords(row.choices)) {
      std::fprintf(stderr, "tempalor_make_completion: %.*s sind keine einfachen Wörter\n",
                   static_cast<int>(row.choices.size()), row.choices.data());
      return 1;
    }
  }
  const std::string script = tempalor::Script();
  // Binary, so that line ends stay "\n" on Windows too.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << script;
  // Buffered text may fail only when it is flushed, so the stream is closed before the one test
  // that covers opening, writing and closing.
  out.close();
  if (!out) {
    std::fprintf(stderr, "tempalor_make_completion: %s ließ sich nicht schreiben\n", argv[1]);
    return 1;
  }
  return 0;
}
