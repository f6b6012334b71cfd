// The shell's global page API, launcher part: opening URLs and paths with the
// user's default application. It attaches itself to the core part's object
// and does nothing where that object is missing.
//
// The core part builds its object on first use; `extend` on its getter
// attaches this part then, without building it now.
(function () {
  'use strict';
  var slot = Object.getOwnPropertyDescriptor(window, '__SHELL__');
  if (!slot) return;
  if (slot.get && typeof slot.get.extend === 'function') slot.get.extend(attach);
  else if (slot.value) attach(slot.value);

  function attach(shell) {
    if (!shell.core || shell.launcher) return;
    var invoke = shell.core.invoke;
    shell.launcher = Object.freeze({
      openUrl: function (url, openWith) {
        var args = { url: String(url) };
        if (openWith !== undefined) args.with = String(openWith);
        return invoke('launcher.open_url', args);
      },
      openPath: function (path, openWith) {
        var args = { path: String(path) };
        if (openWith !== undefined) args.with = String(openWith);
        return invoke('launcher.open_path', args);
      },
      revealItemInDir: function (path) { return invoke('launcher.reveal_item', { path: path }); },
    });
  }
})();
