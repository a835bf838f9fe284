// The commands of the PDF annotation windows: loading and saving a shared PDF's annotations at the
// remote service (with the configured service address and token), exporting the annotation
// document to a file the user picks, and asking an open annotation window to save what it has
// pending before the main window closes it.
#pragma once

namespace brenlo {

// Binds shared_annot_load, shared_annot_save, export_annotations_to_file and flush_pdf_annotations.
void bind_annotation_commands();

}  // namespace brenlo
