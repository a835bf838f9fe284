// brenlo-pdf-worker: reads one PDF's pages for the program, in a process of its own held to
// memory and time limits. Started by the PDF conversion; see convert/pdf/pdf_worker.h.
#include "convert/pdf/pdf_worker.h"

int main(int argc, char** argv) { return brenlo::pdf_worker_main(argc, argv); }
