// The mind-map frame runs kity and kityminder-core as published, with a few changes made while the
// build copies them. Each change names the code it replaces and must find it exactly once, so a
// new release of either library stops the build instead of running unpatched.

export interface SourcePatch {
  /** What the change is for; failures quote it. */
  purpose: string;
  /** The code replaced; any run of white space in it matches any run (or none) in the source. */
  find: string;
  replace: string;
}

/** A pattern for `code` that ignores how its white space is laid out. */
function codePattern(code: string): RegExp {
  const tokens = code.trim().split(/\s+/).map((token) => token.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  return new RegExp(tokens.join("\\s*"), "g");
}

/** Applies every patch to `source`; throws, naming the library and the patch, when one does not find its code once. */
export function applyPatches(library: string, source: string, patches: readonly SourcePatch[]): string {
  return patches.reduce((patched, patch) => {
    const pattern = codePattern(patch.find);
    const found = patched.match(pattern)?.length ?? 0;
    if (found !== 1) throw new Error(`${library}: ${patch.purpose}: expected the code once, found ${found}`);
    return patched.replace(pattern, () => patch.replace);
  }, source);
}

const KITY_PATCHES: readonly SourcePatch[] = [
  {
    // kity builds each class by evaluating a named constructor, only so that debuggers show the
    // class name. The frame runs without evaluated code, so an ordinary function in the same
    // closure takes its place; the name stays available as __KityClassName.
    purpose: "class constructors without evaluated code",
    find: 'var KityClass = eval("(function " + classname + "( __inherit__flag ) {" + "if( __inherit__flag != KITY_INHERIT_FLAG ) {" + "KityClass.__KityConstructor.apply(this, arguments);" + "}" + "this.__KityClassName = KityClass.__KityClassName;" + "})");',
    replace:
      "var KityClass = function (__inherit__flag) {" +
      " if (__inherit__flag != KITY_INHERIT_FLAG) { KityClass.__KityConstructor.apply(this, arguments); }" +
      " this.__KityClassName = KityClass.__KityClassName; };",
  },
  {
    // A text read its computed font at every font change, which makes the engine work out the
    // styles of the whole drawing each time: once per topic while a map loads. Only vertical
    // alignment uses that font, so it is read there, when needed.
    purpose: "computed font read only when aligning text",
    find: `_buildFontHash: function() {
             var style = window.getComputedStyle(this.node);
             this._cachedFontHash = [ style.fontFamily, style.fontSize, style.fontStretch, style.fontStyle, style.fontVariant, style.fontWeight ].join("-");
           },`,
    replace: `_buildFontHash: function() {
                this._cachedFontHash = null;
            },
            _fontHash: function() {
                if (this._cachedFontHash == null) {
                    var style = window.getComputedStyle(this.node);
                    this._cachedFontHash = [ style.fontFamily, style.fontSize, style.fontStretch, style.fontStyle, style.fontVariant, style.fontWeight ].join("-");
                }
                return this._cachedFontHash;
            },`,
  },
  {
    purpose: "computed font read when aligning text",
    find: "function getTextBoundOffset(text) { var font = text._cachedFontHash;",
    replace: "function getTextBoundOffset(text) {\n            var font = text._fontHash();",
  },
];

const MINDER_CORE_PATCHES: readonly SourcePatch[] = [
  {
    // A topic's text lines are placed while they are written, not in the deferred measuring
    // step: that step runs for every topic of a map in one go, and a placement between two
    // measurements would make the engine lay the drawing out again for each topic.
    purpose: "text lines placed before they are measured",
    find: `for (i = 0, text, textShape; text = textArr[i], textShape = textGroup.getItem(i); i++) {
               textShape.setContent(text);`,
    replace: `for (i = 0, text, textShape; text = textArr[i], textShape = textGroup.getItem(i); i++) {
                    textShape.setContent(text);
                    textShape.setY(yStart + i * fontSize * lineHeight);`,
  },
  {
    purpose: "text lines measured without moving them",
    find: `var y = yStart + i * fontSize * lineHeight;
           textShape.setY(y);
           var bbox = textShape.getBoundaryBox();`,
    replace: `var y = yStart + i * fontSize * lineHeight;
                        var bbox = textShape.getBoundaryBox();`,
  },
  {
    // Arrow-key navigation follows a table of each topic's nearest neighbours, which takes time
    // growing with the square of the topics. It was rebuilt after every layout (a load, each key
    // of an edit); it is now only marked out of date then, and rebuilt when an arrow key needs it.
    purpose: "neighbour table rebuilt when navigating",
    find: `var lastFrame;
           return {
               events: {
                   layoutallfinish: function() {
                       var root = this.getRoot();
                       buildPositionNetwork(root);
                   },`,
    replace: `var networkStale = true;
            return {
                events: {
                    layoutallfinish: function() {
                        networkStale = true;
                    },`,
  },
  {
    purpose: "neighbour table rebuilt when out of date",
    find: `if (!referNode._nearestNodes) {
               buildPositionNetwork(km.getRoot());
           }`,
    replace: `if (networkStale || !referNode._nearestNodes) {
                    buildPositionNetwork(km.getRoot());
                    networkStale = false;
                }`,
  },
  {
    // The PNG export draws the map's SVG into a canvas through an image. The image was a blob:
    // address, which the frame's content policy does not admit for images, so it never loaded and
    // the export held the background alone; a data: address is admitted, and does not taint the
    // canvas.
    purpose: "map drawn into the PNG through a data address",
    find: `blob = new Blob([ svgXml ], {
               type: "image/svg+xml"
           });
           svgUrl = DomURL.createObjectURL(blob);`,
    replace: `svgUrl = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svgXml);`,
  },
  {
    // Topic pictures were fetched for the PNG with a request the frame's policy refuses (and
    // shown through a blob: address), and a refused one left the export waiting for ever. They
    // are loaded as images instead, as the map shows them; a picture that cannot be drawn into
    // the canvas makes the export go on without pictures, as the library does for any failure.
    purpose: "topic pictures loaded as images for the PNG",
    find: "return xhrLoadImage(imageInfo);",
    replace: "return loadImage({ url: __kmPictureAddress(imageInfo.url), x: imageInfo.x, y: imageInfo.y, width: imageInfo.width, height: imageInfo.height });",
  },
  // A topic's picture reaches the engine through the frame's __kmPictureAddress (host.js), which
  // hands a data: picture to the program's check first; the map keeps the address as written.
  {
    purpose: "topic pictures drawn through the picture check",
    find: 'return new kity.Image(node.getData("image"));',
    replace: 'return new kity.Image(__kmPictureAddress(node.getData("image")));',
  },
  {
    purpose: "topic pictures redrawn through the picture check",
    find: "image.setUrl(url).setX(x | 0)",
    replace: "image.setUrl(__kmPictureAddress(url)).setX(x | 0)",
  },
  {
    purpose: "a new topic picture measured through the picture check",
    find: `img.onerror = function() {
               callback(null);
           };
           img.src = url;`,
    replace: `img.onerror = function() {
                    callback(null);
                };
                img.src = __kmPictureAddress(url);`,
  },
];

/** kity as the frame runs it. */
export function patchKitySource(source: string): string {
  const patched = applyPatches("kity", source, KITY_PATCHES);
  if (/\beval\s*\(/.test(patched)) throw new Error("kity: evaluated code remains after the patch");
  return patched;
}

/** kityminder-core as the frame runs it. */
export function patchMinderCoreSource(source: string): string {
  return applyPatches("kityminder-core", source, MINDER_CORE_PATCHES);
}
