// The rules for names the user types when creating or renaming a note, a mind map or a folder,
// and the extension lists of the document commands.
//
// Every refusal is a classified InvalidInput error whose detail is shown to the user as it is.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "path_guard/path_guard.h"

namespace brenlo {

// What the document commands may read, write, delete or rename.
inline constexpr std::array<std::string_view, 6> kDocumentExtensions = {"md",  "markdown", "mdown",
                                                                         "mkd", "txt",      "km"};
// What write_binary_file may write (the PNG export of a mind map).
inline constexpr std::array<std::string_view, 1> kBinaryExtensions = {"png"};

enum class DocumentKind { Markdown, MindMap };

// MindMap when the argument is exactly "km" or "mindmap" in any ASCII letter case; Markdown for
// anything else, and when absent.
DocumentKind document_kind_arg(const std::optional<std::string>& kind);

// The extensions a document of this kind may carry.
std::span<const std::string_view> kind_extensions(DocumentKind kind);

// One file or folder name: trims white space, drops trailing dots, and refuses an empty name, a
// leading dot (hidden entries are never listed) and the characters < > : / \ | ? * " or control
// characters. Answers the cleaned name.
Result<std::string> validate_entry_name(std::string_view name);

// A document's file name: validate_entry_name, then a name without extension gets ".md" or ".km",
// and a name whose extension (ASCII case-folded) is not in the kind's list is refused. A listed
// extension keeps the case the user typed.
Result<std::string> ensure_document_extension(std::string_view name, DocumentKind kind);

}  // namespace brenlo
