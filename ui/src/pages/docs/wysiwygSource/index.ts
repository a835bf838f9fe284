// How a note goes through the WYSIWYG editor and comes back out as the user's own bytes.
//
// In: loadedSource reads the body a slice of top-level blocks at a time (BodyLoader,
// readRestInSlices) and records, for each stretch of source, the blocks read from it: a
// KeptSource of units (a unit is one block, or the blocks of one stretch that could not be told
// apart). Blocks read in after the first screen are drawn as empty boxes until they come near the
// view (farBlocks); changedBlocks tells the per-block plugins which blocks a transaction touched.
//
// Out: writeKeptSource (keptSource) walks the current document against the KeptSource. A unit
// whose blocks are unchanged gives its source bytes, and so does the text between units. A changed
// unit carries the user's edit over to its source (carryEdit: the serializer's writing before and
// after the edit are compared with textDiff, and each changed stretch replaces its counterpart in
// the source), so a typed character changes the file by that character. Only blocks the user added
// are written by the serializer. Raw HTML is carried over by the text it shows (shownText), and
// reference links are written back as references (referenceLinks), so that the serializer's
// writing of a block stays close to its source.
export { changedRanges, topLevelBlock, topLevelBlocksIn } from "./changedBlocks";
export { drawAllBlocks, FarBlockBoxes, firstBlockEndingBelow, scrollNodeToTop } from "./farBlocks";
export { writeKeptSource } from "./keptSource";
export { keepReferenceForms, linkWriting, parseReference } from "./referenceLinks";
export { BodyLoader, FIRST_SLICE_CHARS, readRestInSlices, SourceCut } from "./loadedSource";
