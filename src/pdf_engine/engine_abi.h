// The C interface of the PDF engine library, as the program binds it at run time: the types and
// the subset of functions the PDF text path calls. The library is loaded with dlopen and each
// function is found by its name, so the names and signatures here are the contract between the
// loader (src/convert/pdf) and any engine library placed where the loader looks, our own
// libpdfium.so (src/pdf_engine) included.
//
// Coordinates are PDF points with the origin at the page's lower-left corner. Text comes out as
// UTF-16 code units in host byte order.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineDocument* FPDF_DOCUMENT;
typedef struct EnginePage* FPDF_PAGE;
typedef struct EngineTextPage* FPDF_TEXTPAGE;

// Reasons FPDF_GetLastError gives for the last failed FPDF_LoadDocument or FPDF_LoadPage.
enum {
  FPDF_ERR_SUCCESS = 0,
  FPDF_ERR_UNKNOWN = 1,
  FPDF_ERR_FILE = 2,      // the file is missing or cannot be read
  FPDF_ERR_FORMAT = 3,    // not a PDF, or damaged beyond repair
  FPDF_ERR_PASSWORD = 4,  // a password is needed
  FPDF_ERR_SECURITY = 5,  // an unsupported security handler
  FPDF_ERR_PAGE = 6,      // the page is missing or its content is damaged
};

// Prepares the engine; call once before any other function.
typedef void (*FPDF_InitLibrary_Fn)(void);
// Opens the document at a UTF-8 path; null on failure (see FPDF_GetLastError).
typedef FPDF_DOCUMENT (*FPDF_LoadDocument_Fn)(const char* file_path, const char* password);
typedef unsigned long (*FPDF_GetLastError_Fn)(void);
typedef int (*FPDF_GetPageCount_Fn)(FPDF_DOCUMENT document);
// Loads the page at a zero-based index; null on failure.
typedef FPDF_PAGE (*FPDF_LoadPage_Fn)(FPDF_DOCUMENT document, int page_index);
typedef float (*FPDF_GetPageWidthF_Fn)(FPDF_PAGE page);
typedef float (*FPDF_GetPageHeightF_Fn)(FPDF_PAGE page);
// Prepares the page's text for the text functions; null on failure.
typedef FPDF_TEXTPAGE (*FPDFText_LoadPage_Fn)(FPDF_PAGE page);
// The text inside the rectangle. With a null buffer or a zero length it answers the number of
// UTF-16 code units the text needs; otherwise it copies at most `buffer_length` units (no
// terminator) and answers how many it copied.
typedef int (*FPDFText_GetBoundedText_Fn)(FPDF_TEXTPAGE text_page, double left, double top,
                                          double right, double bottom, unsigned short* buffer,
                                          int buffer_length);
typedef void (*FPDFText_ClosePage_Fn)(FPDF_TEXTPAGE text_page);
typedef void (*FPDF_ClosePage_Fn)(FPDF_PAGE page);
typedef void (*FPDF_CloseDocument_Fn)(FPDF_DOCUMENT document);

#ifdef __cplusplus
}
#endif
