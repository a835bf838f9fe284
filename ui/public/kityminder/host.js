// The bridge between the mind-map page of the program (the parent window) and the editor of
// this frame. It answers only the parent window and posts only to the program's own origin.
(function () {
  "use strict";

  var editor = null;
  var minder = null;
  var dirty = false;
  var targetOrigin = window.location.origin;
  function post(message) {
    if (window.parent && window.parent !== window) window.parent.postMessage(message, targetOrigin);
  }

  function errorText(lead, error) {
    var detail = error && (error.message || String(error));
    return detail ? lead + "：" + detail : lead;
  }

  function postError(lead, error) {
    post({ type: "error", message: errorText(lead, error) });
  }

  // A topic picture written as a data: address is drawn from the program's inline image route,
  // which checks it as it checks a note's pictures (too many pixels, frames, a costly SVG) before
  // the engine decodes it; any other address is drawn as written.
  var INLINE_PICTURES = "/dataapi/inline-image/";
  window.__kmPictureAddress = function (url) {
    if (typeof url !== "string" || !/^\s*data:/i.test(url)) return url;
    return INLINE_PICTURES + encodeURIComponent(url.trim());
  };

  function xmlEscaped(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/"/g, "&quot;");
  }

  // An exported SVG holds the drawing as shown; its pictures go back to the addresses the map
  // holds, so that the file shows them wherever it is opened.
  function withWrittenPictures(svg) {
    return svg.replace(/"\/dataapi\/inline-image\/([^"]*)"/g, function (whole, address) {
      try {
        return '"' + xmlEscaped(decodeURIComponent(address)) + '"';
      } catch (error) {
        return whole;
      }
    });
  }

  // A topic picture that cannot be drawn is told to the page, which shows why when the program
  // refused it.
  document.addEventListener("error", function (event) {
    var image = event.target;
    if (!image || image.localName !== "image") return;
    var address = image.getAttribute("href") || image.getAttributeNS("http://www.w3.org/1999/xlink", "href") || "";
    var title = image.getAttributeNS("http://www.w3.org/1999/xlink", "title") || "";
    post({ type: "pictureFailed", address: address, title: title });
  }, true);

  window.__kmInit = function (theEditor, theMinder) {
    editor = theEditor;
    minder = theMinder;
    minder.on("contentchange", function () {
      if (dirty) return;
      dirty = true;
      post({ type: "dirty" });
    });
    post({ type: "ready" });
  };

  function isJson(text) {
    try {
      JSON.parse(text);
      return true;
    } catch (error) {
      return false;
    }
  }

  function setData(content) {
    var text = typeof content === "string" ? content : "";
    var protocol = isJson(text) ? "json" : "markdown";
    Promise.resolve()
      .then(function () { return minder.importData(protocol, text); })
      .then(function () {
        editor.history.reset();
        minder.select(minder.getRoot(), true);
        minder.execCommand("camera", minder.getRoot(), 0);
        dirty = false;
        post({ type: "loaded" });
      })
      .catch(function (error) { postError("思维导图载入失败", error); });
  }

  function getData() {
    if (!minder) {
      post({ type: "data", content: "" });
      return;
    }
    if (editor.editing) editor.finishEdit();
    Promise.resolve()
      .then(function () { return minder.exportData("json"); })
      .then(function (content) {
        dirty = false;
        post({ type: "data", content: content });
      })
      .catch(function (error) { postError("思维导图导出失败", error); });
  }

  function exportAs(format) {
    var name = format || "json";
    if (editor.editing) editor.finishEdit();
    Promise.resolve()
      .then(function () {
        settleLayout();
        return minder.exportData(name);
      })
      .then(function (content) {
        post({ type: "exported", format: name, content: name === "svg" ? withWrittenPictures(content) : content });
      })
      .catch(function (error) { postError("导出 " + name + " 失败", error); });
  }

  // Puts every topic where its layout wants it at once, so an export never catches the map
  // halfway through an animation.
  function settleLayout() {
    var duration = minder.getOption("layoutAnimationDuration");
    minder.setOption("layoutAnimationDuration", 0);
    try {
      minder.layout();
    } finally {
      minder.setOption("layoutAnimationDuration", duration);
    }
  }

  function setReadOnly(readonly) {
    if (typeof editor.setReadOnly === "function") editor.setReadOnly(!!readonly);
    else if (readonly) minder.disable();
    else minder.enable();
  }

  function runCommand(name, argument) {
    try {
      if (argument === undefined) minder.execCommand(name);
      else minder.execCommand(name, argument);
    } catch (error) {
      postError("不支持的操作 " + name, error);
    }
  }

  var handlers = {
    setData: function (message) { setData(message.content); },
    getData: function () { getData(); },
    export: function (message) { exportAs(message.format); },
    setLabels: function (message) { editor.setLabels(message.labels); },
    setReadOnly: function (message) { setReadOnly(message.readonly); },
    isDirty: function () { post({ type: "dirtyState", dirty: dirty }); },
    zoomIn: function () { runCommand("zoomin"); },
    zoomOut: function () { runCommand("zoomout"); },
    fit: function () { runCommand("camera", minder.getRoot()); },
    expand: function (message) { runCommand("expand", message.level); },
    collapse: function (message) { runCommand("collapse", message.level); },
  };

  // Messages that need the editor answer with an error while it is missing; commands are skipped.
  var NEEDS_EDITOR_REPLY = { setData: true, export: true };

  window.addEventListener("message", function (event) {
    if (event.source !== window.parent || event.origin !== targetOrigin) return;
    var message = event.data;
    if (!message || typeof message !== "object" || typeof message.type !== "string") return;
    if (!Object.prototype.hasOwnProperty.call(handlers, message.type)) return;
    if (!minder && message.type !== "getData" && message.type !== "isDirty") {
      if (NEEDS_EDITOR_REPLY[message.type]) post({ type: "error", message: "编辑器尚未就绪" });
      return;
    }
    handlers[message.type](message);
  });
})();
