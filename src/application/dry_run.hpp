#pragma once

#include "application/show_document.hpp"
#include "application/show_numbering.hpp"
#include "application/write_command.hpp"

namespace application {

// The effects of a run that changes nothing on disk. A document is checked
// as its write would check it (CheckWritable) and then dropped, and the
// paths the run would have written count as existing for the rest of it:
// every line, an error line included, is the one the real run prints.
WriteEffects DryRunWriteEffects(WriteEffects real);

// Show documents are read as they are, never written (their line still is).
ShowDocumentEffects DryRunShowDocumentEffects(ShowDocumentEffects real);

// Show folders are read back but not locked: a run that writes nothing has
// no other run to hold off, and must not make one wait.
ShowNumberingEffects DryRunShowNumberingEffects(ShowNumberingEffects real);

// A media file a dry run would have renamed from `given` to `renamed` is
// still under its old name, and so are the files named alike: the art is
// read from the old names and said under the new ones, as a real run
// would.
ArtEffects DryRunRenamedArtEffects(ArtEffects real, const std::string& given, const std::string& renamed);

}  // namespace application
