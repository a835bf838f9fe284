// The mind-map editor of the host page, written over the mind-map core: a toolbar, keyboard
// editing, in-place text editing, snapshot undo history and the hotbox. It hands the editor and
// the mind map to window.__kmInit (host.js) once both exist. Every text it shows comes from the
// program in the user's language (setLabels, through host.js); until then its controls are blank.
(function () {
  "use strict";

  var HISTORY_LIMIT = 200;
  var TYPING_PAUSE_MS = 200;

  // The core's templates and themes, in menu order; their names are labels.templates and
  // labels.themes, keyed by the id in camel case.
  var TEMPLATES = ["default", "right", "structure", "filetree", "fish-bone", "tianpan"];
  var THEMES = [
    "classic", "classic-compact", "fresh-blue", "fresh-green", "fresh-purple", "fresh-pink",
    "fresh-red", "fresh-soil", "snow", "wire", "fish", "tianpan",
  ];
  var LEVELS = [1, 2, 3, 4, 5, 6, 7, 8, 9];

  // ---- small DOM helpers -------------------------------------------------------------------

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(symbol, onClick) {
    var node = element("button", "km-button", symbol);
    node.type = "button";
    // Keep the keyboard focus on the map while clicking the toolbar.
    node.addEventListener("mousedown", function (event) { event.preventDefault(); });
    node.addEventListener("click", onClick);
    return node;
  }

  function select(onChange) {
    var node = element("select", "km-select");
    node.addEventListener("change", function () { onChange(node.value); });
    return node;
  }

  /** Replaces the options of a select by [value, text] pairs. */
  function setOptions(node, options) {
    node.textContent = "";
    options.forEach(function (option) {
      var item = element("option", "", option[1]);
      item.value = option[0];
      node.appendChild(item);
    });
  }

  var camelCase = function (id) { return id.replace(/-(\w)/g, function (_, letter) { return letter.toUpperCase(); }); };

  // ---- history: whole-map snapshots taken after each change --------------------------------

  function History(minder) {
    this.minder = minder;
    this.undoStack = [];
    this.redoStack = [];
    this.current = null;
    this.restoring = false;
  }

  History.prototype.reset = function () {
    this.undoStack = [];
    this.redoStack = [];
    this.current = JSON.stringify(this.minder.exportJson());
  };

  History.prototype.record = function () {
    if (this.restoring) return;
    var snapshot = JSON.stringify(this.minder.exportJson());
    if (snapshot === this.current) return;
    if (this.current !== null) this.undoStack.push(this.current);
    if (this.undoStack.length > HISTORY_LIMIT) this.undoStack.shift();
    this.redoStack = [];
    this.current = snapshot;
  };

  History.prototype.restore = function (snapshot) {
    this.restoring = true;
    try {
      this.minder.importJson(JSON.parse(snapshot));
    } finally {
      this.restoring = false;
    }
    this.current = snapshot;
    // importJson announces a content change; nothing else needs recording for it.
  };

  History.prototype.undo = function () {
    if (!this.undoStack.length) return false;
    this.redoStack.push(this.current);
    this.restore(this.undoStack.pop());
    return true;
  };

  History.prototype.redo = function () {
    if (!this.redoStack.length) return false;
    this.undoStack.push(this.current);
    this.restore(this.redoStack.pop());
    return true;
  };

  // ---- the editor ----------------------------------------------------------------------------

  function Editor(root) {
    this.root = root;
    this.labels = {};
    // Controls and the label keys of their text, tooltip and accessible name.
    this.labelled = [];
    this.readonly = false;
    this.editing = null; // { node, original }
    this.composing = false;
    this.build();
  }

  Editor.prototype.build = function () {
    var self = this;
    this.toolbar = element("div", "km-toolbar");
    this.canvas = element("div", "km-canvas");
    this.root.appendChild(this.toolbar);
    this.root.appendChild(this.canvas);

    this.minder = new kityminder.Minder({ enableKeyReceiver: false, enableAnimation: true });
    this.minder.renderTo(this.canvas);
    this.minder.select(this.minder.getRoot(), true);
    this.history = new History(this.minder);
    this.history.reset();
    this.minder.on("contentchange", function () { self.history.record(); self.refreshToolbar(); });
    this.minder.on("selectionchange", function () { self.refreshToolbar(); });

    this.buildToolbar();
    this.buildReceiver();
    this.buildPopover();
    this.buildHotbox();
    this.bindMouse();
  };

  Editor.prototype.command = function (name) {
    if (this.readonly) return false;
    if (this.minder.queryCommandState(name) === -1) return false;
    this.minder.execCommand.apply(this.minder, arguments);
    return true;
  };

  /** Has the control show the labels of these keys: `text` as its text, `title` as its tooltip. */
  Editor.prototype.label = function (node, keys) {
    this.labelled.push({ node: node, keys: keys });
    return node;
  };

  Editor.prototype.buildToolbar = function () {
    var self = this;
    var bar = this.toolbar;
    var group = function () { var g = element("div", "km-group"); bar.appendChild(g); return g; };
    var add = function (parent, symbol, keys, onClick) { parent.appendChild(self.label(button(symbol, onClick), keys)); };

    var edit = group();
    add(edit, "↶", { title: "undoTitle" }, function () { self.undo(); });
    add(edit, "↷", { title: "redoTitle" }, function () { self.redo(); });
    add(edit, "", { text: "appendChild", title: "appendChildTitle" }, function () { self.appendNode("AppendChildNode"); });
    add(edit, "", { text: "appendSibling", title: "appendSiblingTitle" }, function () { self.appendNode("AppendSiblingNode"); });
    add(edit, "✕", { title: "removeTitle" }, function () { self.command("RemoveNode"); });

    var marks = group();
    this.prioritySelect = select(function (value) {
      if (value !== "") self.command("priority", value === "0" ? null : Number(value));
      self.refreshToolbar();
      self.focus();
    });
    marks.appendChild(this.label(this.prioritySelect, { title: "priority" }));
    this.progressSelect = select(function (value) {
      if (value !== "") self.command("progress", value === "0" ? null : Number(value));
      self.refreshToolbar();
      self.focus();
    });
    marks.appendChild(this.label(this.progressSelect, { title: "progress" }));
    add(marks, "", { text: "note", title: "noteTitle" }, function () { self.editAttribute("note", "note", true); });
    add(marks, "", { text: "link", title: "linkTitle" }, function () { self.editAttribute("hyperlink", "linkAddress", false); });
    add(marks, "", { text: "image", title: "imageTitle" }, function () { self.editAttribute("image", "imageTitle", false); });

    var look = group();
    this.templateSelect = select(function (value) { self.command("template", value); self.focus(); });
    this.themeSelect = select(function (value) { self.command("theme", value); self.focus(); });
    look.appendChild(this.label(this.templateSelect, { title: "template" }));
    look.appendChild(this.label(this.themeSelect, { title: "theme" }));

    var view = group();
    view.classList.add("km-view");
    add(view, "", { text: "expand", title: "expandTitle" }, function () { self.minder.execCommand("expandtolevel", 9999); });
    add(view, "", { text: "collapse", title: "collapseTitle" }, function () { self.minder.execCommand("expandtolevel", 1); });
    add(view, "＋", { title: "zoomInTitle" }, function () { self.minder.execCommand("zoomin"); });
    add(view, "－", { title: "zoomOutTitle" }, function () { self.minder.execCommand("zoomout"); });
    add(view, "", { text: "fit", title: "fitTitle" }, function () { self.minder.execCommand("camera", self.minder.getRoot(), 600); });
  };

  /** Shows the program's texts: `labels` holds the texts by key, with templates and themes by id. */
  Editor.prototype.setLabels = function (labels) {
    var self = this;
    this.labels = labels && typeof labels === "object" ? labels : {};
    var text = function (key) { return self.text(key); };
    var named = function (names, ids) {
      return ids.map(function (id) { return [id, (names && names[camelCase(id)]) || id]; });
    };
    this.labelled.forEach(function (entry) {
      if (entry.keys.text) entry.node.textContent = text(entry.keys.text);
      if (entry.keys.title) entry.node.title = text(entry.keys.title);
      if (entry.keys.aria) entry.node.setAttribute("aria-label", text(entry.keys.aria));
    });
    setOptions(this.prioritySelect, [["", text("priority")], ["0", text("removePriority")]].concat(
      LEVELS.map(function (n) { return [String(n), "P" + n]; })));
    setOptions(this.progressSelect, [["", text("progress")], ["0", text("removeProgress")]].concat(
      LEVELS.map(function (n) { return [String(n), Math.round(((n - 1) / 8) * 100) + "%"]; })));
    setOptions(this.templateSelect, named(this.labels.templates, TEMPLATES));
    setOptions(this.themeSelect, named(this.labels.themes, THEMES));
    if (this.hotbox) {
      this.hotbox.$element.querySelectorAll("[data-label]").forEach(function (node) { node.textContent = text(node.dataset.label); });
    }
    if (!this.popover.hidden) this.popoverLabel.textContent = text(this.popoverLabelKey);
    this.refreshToolbar();
  };

  Editor.prototype.text = function (key) {
    return typeof this.labels[key] === "string" ? this.labels[key] : "";
  };

  Editor.prototype.refreshToolbar = function () {
    this.prioritySelect.value = "";
    this.progressSelect.value = "";
    this.templateSelect.value = this.minder.queryCommandValue("template") || "default";
    this.themeSelect.value = this.minder.queryCommandValue("theme") || "fresh-blue";
  };

  // ---- keyboard: one hidden text area receives every key and becomes the text editor ------

  Editor.prototype.buildReceiver = function () {
    var self = this;
    var receiver = this.receiver = element("textarea", "km-text-editor");
    this.label(receiver, { aria: "topicText" });
    receiver.spellcheck = false;
    this.canvas.appendChild(receiver);
    receiver.addEventListener("keydown", function (event) { self.onKeyDown(event); });
    receiver.addEventListener("keyup", function (event) { self.onKeyUp(event); });
    receiver.addEventListener("input", function () { self.onInput(); });
    receiver.addEventListener("compositionstart", function () {
      self.composing = true;
      if (!self.editing) self.beginEdit(false);
    });
    receiver.addEventListener("compositionend", function () { self.composing = false; self.onInput(); });
    receiver.addEventListener("blur", function () { if (self.editing) self.finishEdit(); });
    receiver.addEventListener("copy", function (event) { if (!self.editing) { self.command("copy"); event.preventDefault(); } });
    receiver.addEventListener("cut", function (event) { if (!self.editing) { self.command("cut"); event.preventDefault(); } });
    receiver.addEventListener("paste", function (event) { if (!self.editing) { self.command("paste"); event.preventDefault(); } });
    this.focus();
  };

  Editor.prototype.focus = function () {
    if (document.activeElement !== this.receiver) this.receiver.focus({ preventScroll: true });
  };

  Editor.prototype.hotboxOpen = function () {
    return Boolean(this.hotbox) && this.hotbox.state() !== "idle";
  };

  // While the hotbox is open it takes every key; the space key opens it when it is let go.
  Editor.prototype.onKeyUp = function (event) {
    if (this.editing || !this.hotbox) return;
    if (this.hotboxOpen() || (event.key === " " && !this.readonly && this.minder.getSelectedNode())) {
      this.hotbox.dispatch(event);
      event.preventDefault();
    }
  };

  Editor.prototype.onKeyDown = function (event) {
    if (this.editing) return this.onEditingKey(event);
    if (this.hotboxOpen()) {
      this.hotbox.dispatch(event);
      event.preventDefault();
      return;
    }
    var key = event.key;
    var ctrl = event.ctrlKey || event.metaKey;
    var handled = true;
    if (ctrl && !event.shiftKey && (key === "z" || key === "Z")) this.undo();
    else if (ctrl && (key === "y" || key === "Y" || (event.shiftKey && (key === "z" || key === "Z")))) this.redo();
    else if (ctrl && (key === "c" || key === "x" || key === "v")) handled = false; // copy, cut and paste events
    else if (ctrl && (key === "=" || key === "+")) this.minder.execCommand("zoomin");
    else if (ctrl && key === "-") this.minder.execCommand("zoomout");
    else if (key === "Tab" || key === "Insert") this.appendNode("AppendChildNode");
    else if (key === "Enter") this.appendNode("AppendSiblingNode");
    else if (key === "Delete" || key === "Backspace") this.command("RemoveNode");
    else if (key === "F2") this.beginEdit(true);
    else if (key === "/") this.toggleExpand();
    else if (key === " ") handled = true; // opens the hotbox on key up
    else if (key.indexOf("Arrow") === 0) this.minder._firePharse(event); // the core moves the selection
    else if (key.length === 1 && !ctrl && !event.altKey && !this.readonly && this.minder.getSelectedNode()) {
      // A printable key starts editing: the text area takes the character as the new text.
      this.beginEdit(false);
      handled = false;
    } else handled = false;
    if (handled) event.preventDefault();
  };

  Editor.prototype.onEditingKey = function (event) {
    if (this.composing || event.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      this.finishEdit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      this.cancelEdit();
    } else if (event.key === "Tab") {
      event.preventDefault();
      this.finishEdit();
      this.appendNode("AppendChildNode");
    }
  };

  Editor.prototype.toggleExpand = function () {
    var node = this.minder.getSelectedNode();
    if (!node || !node.children.length) return;
    this.minder.execCommand(node.isExpanded() ? "collapse" : "expand");
  };

  Editor.prototype.appendNode = function (commandName) {
    if (this.editing) this.finishEdit();
    if (this.command(commandName, this.text("newTopic"))) this.beginEdit(true);
  };

  // ---- in-place text editing -----------------------------------------------------------------

  Editor.prototype.beginEdit = function (keepText) {
    var node = this.minder.getSelectedNode();
    if (!node || this.readonly) return;
    var original = node.getText() || "";
    this.editing = { node: node, original: original };
    this.receiver.value = keepText ? original : "";
    this.receiver.classList.add("km-editing");
    this.placeReceiver();
    this.focus();
    if (keepText) this.receiver.select();
  };

  Editor.prototype.placeReceiver = function () {
    var node = this.editing.node;
    var paperBox = node.getRenderBox("TextRenderer", "screen");
    var canvasBox = this.canvas.getBoundingClientRect();
    var paperRect = this.minder.getPaper().container.getBoundingClientRect();
    var style = this.receiver.style;
    style.left = Math.round(paperBox.x + paperRect.left - canvasBox.left - 4) + "px";
    style.top = Math.round(paperBox.y + paperRect.top - canvasBox.top - 4) + "px";
    style.minWidth = Math.max(60, Math.round(paperBox.width + 16)) + "px";
    style.fontSize = (node.getStyle("font-size") || 14) + "px";
  };

  // Shows each keystroke on the node itself while the text area holds the edit.
  Editor.prototype.onInput = function () {
    if (!this.editing) {
      this.receiver.value = "";
      return;
    }
    if (this.composing) return;
    var node = this.editing.node;
    node.setText(this.receiver.value);
    node.render();
    this.scheduleLayout();
  };

  // Drawing the topic shows the key at once; laying the whole map out again is left until the
  // typing pauses, since on a large map it costs far more than a key may.
  Editor.prototype.scheduleLayout = function () {
    var self = this;
    clearTimeout(this.layoutTimer);
    this.layoutTimer = setTimeout(function () {
      self.minder.layout(0);
      if (self.editing) self.placeReceiver();
    }, TYPING_PAUSE_MS);
  };

  Editor.prototype.closeEdit = function () {
    clearTimeout(this.layoutTimer);
    var editing = this.editing;
    this.editing = null;
    this.composing = false;
    this.receiver.classList.remove("km-editing");
    this.receiver.removeAttribute("style");
    this.receiver.value = "";
    return editing;
  };

  Editor.prototype.finishEdit = function () {
    var editing = this.closeEdit();
    if (!editing) return;
    var text = editing.node.getText();
    // Restore the original first, so the text command records one change from it.
    editing.node.setText(editing.original);
    this.minder.select(editing.node, true);
    if (text !== editing.original) this.minder.execCommand("text", text);
    else {
      editing.node.render();
      this.minder.layout(0);
    }
    this.focus();
  };

  Editor.prototype.cancelEdit = function () {
    var editing = this.closeEdit();
    if (!editing) return;
    editing.node.setText(editing.original);
    editing.node.render();
    this.minder.layout(0);
    this.focus();
  };

  Editor.prototype.undo = function () { if (!this.readonly && this.history.undo()) this.focus(); };
  Editor.prototype.redo = function () { if (!this.readonly && this.history.redo()) this.focus(); };

  // ---- note, hyperlink and image: one small form ---------------------------------------------

  Editor.prototype.buildPopover = function () {
    var self = this;
    var form = this.popover = element("form", "km-popover");
    this.popoverLabel = element("label", "km-popover-label");
    this.popoverInput = element("input", "km-popover-input");
    this.popoverArea = element("textarea", "km-popover-input");
    var actions = element("div", "km-popover-actions");
    var cancel = this.label(button("", function () { self.closePopover(); }), { text: "cancel" });
    var ok = this.label(element("button", "km-button km-primary"), { text: "ok" });
    ok.type = "submit";
    actions.appendChild(cancel);
    actions.appendChild(ok);
    form.appendChild(this.popoverLabel);
    form.appendChild(this.popoverInput);
    form.appendChild(this.popoverArea);
    form.appendChild(actions);
    form.hidden = true;
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var field = self.popoverMultiline ? self.popoverArea : self.popoverInput;
      var value = field.value.trim();
      self.command(self.popoverCommand, value === "" ? null : value);
      self.closePopover();
    });
    form.addEventListener("keydown", function (event) { if (event.key === "Escape") self.closePopover(); });
    this.root.appendChild(form);
  };

  Editor.prototype.editAttribute = function (commandName, labelKey, multiline) {
    if (this.readonly || !this.minder.getSelectedNode()) return;
    this.popoverCommand = commandName;
    this.popoverMultiline = multiline;
    this.popoverLabelKey = labelKey;
    this.popoverLabel.textContent = this.text(labelKey);
    var field = multiline ? this.popoverArea : this.popoverInput;
    this.popoverInput.hidden = multiline;
    this.popoverArea.hidden = !multiline;
    var current = this.minder.queryCommandValue(commandName);
    field.value = current && typeof current === "object" ? current.url || "" : current || "";
    this.popover.hidden = false;
    field.focus();
  };

  Editor.prototype.closePopover = function () {
    this.popover.hidden = true;
    this.focus();
  };

  // ---- mouse ----------------------------------------------------------------------------------

  Editor.prototype.bindMouse = function () {
    var self = this;
    this.minder.on("dblclick", function () {
      if (self.minder.getSelectedNode()) self.beginEdit(true);
    });
    this.minder.on("mousedown", function () {
      if (self.editing) self.finishEdit();
      setTimeout(function () { self.focus(); }, 0);
    });
  };

  // ---- hotbox on the space key ----------------------------------------------------------------

  Editor.prototype.buildHotbox = function () {
    var self = this;
    if (typeof HotBox !== "function") return;
    var hotbox = this.hotbox = new HotBox(this.root);
    var main = hotbox.state("main");
    var run = function (action) { return function () { action(); self.focus(); }; };
    // The library writes a button's markup as HTML: it gets fixed markup only, and setLabels puts
    // the label in as text.
    var render = function (format, option) {
      return '<span class="label" data-label="' + option.labelKey + '"></span><span class="key">' + option.key + "</span>";
    };
    var add = function (position, labelKey, key, action) {
      main.button({ position: position, labelKey: labelKey, key: key, render: render, action: action });
    };
    add("center", "edit", "F2", run(function () { self.beginEdit(true); }));
    add("ring", "child", "Tab", run(function () { self.appendNode("AppendChildNode"); }));
    add("ring", "sibling", "Enter", run(function () { self.appendNode("AppendSiblingNode"); }));
    add("ring", "remove", "Delete", run(function () { self.command("RemoveNode"); }));
    add("ring", "note", "N", function () { self.editAttribute("note", "note", true); });
    add("ring", "link", "H", function () { self.editAttribute("hyperlink", "linkAddress", false); });
    add("ring", "image", "I", function () { self.editAttribute("image", "imageTitle", false); });
    add("bottom", "undo", "Z", run(function () { self.undo(); }));
    add("bottom", "redo", "Y", run(function () { self.redo(); }));
    hotbox.$element.addEventListener("keydown", function (event) {
      if (event.key === "Escape") setTimeout(function () { self.focus(); }, 0);
    });
  };

  // ---- read-only mode -------------------------------------------------------------------------

  Editor.prototype.setReadOnly = function (readonly) {
    if (this.editing) this.cancelEdit();
    this.readonly = !!readonly;
    this.root.classList.toggle("km-readonly", this.readonly);
    this.toolbar.querySelectorAll("button, select").forEach(function (control) {
      control.disabled = readonly && !control.closest(".km-view");
    });
    if (this.readonly) this.minder.disable();
    else this.minder.enable();
  };

  // ---- theme of the surrounding program -------------------------------------------------------

  // The light map themes (the "fresh" family) paint a near-white canvas with black text beside the
  // nodes. In the program's dark look the canvas takes the frame's dark colour and that text turns
  // light; the map keeps its own theme, so nothing of this reaches the saved file.
  var DARK_CANVAS = {
    background: "#1b1d21",
    "sub-color": "#e6e8eb",
    "selected-stroke": "#9ec1ff",
    "blur-selected-stroke": "#6b7480",
  };

  function isDarkLook() {
    return document.documentElement.getAttribute("data-theme") === "dark";
  }

  // A canvas colour written "#rrggbb" whose lightness is above 80 %.
  function isLightCanvas(colour) {
    var rgb = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(colour));
    if (!rgb) return false;
    var channels = rgb.slice(1).map(function (hex) { return parseInt(hex, 16); });
    return (Math.max.apply(null, channels) + Math.min.apply(null, channels)) / 510 > 0.8;
  }

  function drawInProgramLook(minder) {
    var themeStyle = minder.getStyle;
    minder.getStyle = function (item, node) {
      if (isDarkLook() && Object.prototype.hasOwnProperty.call(DARK_CANVAS, item) && isLightCanvas(themeStyle.call(this, "background"))) {
        return DARK_CANVAS[item];
      }
      return themeStyle.call(this, item, node);
    };
  }

  // Paints the map again in the current look without touching its content (no change event).
  function repaint(minder) {
    var container = minder.getRenderTarget();
    if (container) container.style.background = minder.getStyle("background");
    minder.getRoot().renderTree();
    minder.layout();
  }

  function followProgramTheme(onChange) {
    var apply = function () {
      var theme = "light";
      try {
        theme = window.parent.document.documentElement.getAttribute("data-theme") || "light";
      } catch (error) {
        // Another origin: keep the light look.
      }
      document.documentElement.setAttribute("data-theme", theme);
      onChange();
    };
    apply();
    try {
      new MutationObserver(apply).observe(window.parent.document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    } catch (error) {
      // Another origin: nothing to follow.
    }
  }

  function start() {
    var editor = new Editor(document.getElementById("km-editor"));
    drawInProgramLook(editor.minder);
    followProgramTheme(function () { repaint(editor.minder); });
    editor.refreshToolbar();
    window.__kmEditor = editor;
    if (typeof window.__kmInit === "function") window.__kmInit(editor, editor.minder);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
