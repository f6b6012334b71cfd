"""Downloads land in the user's download folder under a name of their own,
never half-written under the final name, and a download running at quit
leaves nothing behind."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BACKEND, E2ETest, wait_for

PAGE = "/downloads.html"
LABELS = Path(__file__).with_name("record_labels.c")
ROW = "record_labels: "


class Downloads(E2ETest):
    def open_page(self, download_dir=None, env=None):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        client = self.client(env=env)
        client.install_browser()
        if download_dir:
            (client.home / ".config").mkdir(parents=True, exist_ok=True)
            (client.home / ".config/user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{download_dir}"\n')
        client.start()
        win = client.window()
        page = self.site.wait_report(lambda r: r["kind"] == "downloads", what="the downloads page")
        return client, win, page["rects"]

    def attachment(self, path, name, body):
        # The header goes out as the name's UTF-8 bytes, as servers send it;
        # the fixture server writes header text as Latin-1.
        raw = name.encode().decode("latin-1")
        self.site.route(path, body_hex=body.hex(), type="application/octet-stream",
                        headers={"Content-Disposition": f'attachment; filename="{raw}"'})

    def label_recorder(self):
        """A library that, preloaded, says on standard error what each
        download row shows (record_labels.c)."""
        build = tempfile.mkdtemp(prefix="quillon-labels-")
        self.addCleanup(shutil.rmtree, build, True)
        library = Path(build) / "labels.so"
        gtk = {"gtk3": "gtk+-3.0", "gtk4": "gtk4"}[BACKEND]
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", gtk], stdout=subprocess.PIPE, text=True,
                               check=True, timeout=60).stdout.split()
        subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(LABELS), *flags, "-ldl"], check=True,
                       timeout=300)
        return library

    def files(self, folder):
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []

    def test_an_attachment_never_overwrites_and_lands_whole(self):
        self.attachment("/files/report", "report.bin", b"\x00new report\xff")
        client, win, links = self.open_page(download_dir="Saved")
        folder = client.home / "Saved"
        folder.mkdir()
        (folder / "report.bin").write_bytes(b"the user's own file")
        client.click_page(win, *links["attachment"])
        wait_for(lambda: "report (1).bin" in self.files(folder), 15, what="the download under a new name")
        self.assertEqual((folder / "report (1).bin").read_bytes(), b"\x00new report\xff")
        self.assertEqual((folder / "report.bin").read_bytes(), b"the user's own file")
        self.assertEqual(self.files(folder), ["report (1).bin", "report.bin"])
        # Saved with the user's own modes, not the client's private ones.
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(stat.S_IMODE((folder / "report (1).bin").stat().st_mode), 0o666 & ~mask)
        self.assert_still_on_page()

    def assert_still_on_page(self):
        """The window still shows the page once the download is saved: the
        page beats on, and never left."""
        since = len(self.site.reports())
        wait_for(lambda: len([r for r in self.site.reports(since) if r["kind"] == "heartbeat"]) >= 3, 20,
                 what="the page to beat on")
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "left" or
                          (r["kind"] == "load" and r["path"] != PAGE)])

    def test_a_file_that_appears_under_the_final_name_meanwhile_is_kept(self):
        # The server holds the second half back until the test has put the
        # user's file where the download would land.
        body = b"\x01" * 4096 + b"the end"
        self.site.route("/files/report", body_hex=body.hex(), type="application/octet-stream",
                        headers={"Content-Disposition": 'attachment; filename="report.bin"'},
                        until="/__release/report", until_after=4096)
        client, win, links = self.open_page()
        folder = client.home / "Downloads"
        client.click_page(win, *links["attachment"])
        wait_for(lambda: any(n.startswith("report.bin.") for n in self.files(folder)), 15, what="the partial file")
        (folder / "report.bin").write_bytes(b"the user's own file")
        self.site.visit("/__release/report")
        wait_for(lambda: not any(n.startswith("report.bin.") for n in self.files(folder)), 15,
                 what="the download to be saved")
        self.assertEqual((folder / "report.bin").read_bytes(), b"the user's own file")
        self.assertEqual((folder / "report (1).bin").read_bytes(), body)
        self.assertEqual(self.files(folder), ["report (1).bin", "report.bin"])

    # A hostile name from the server ("../../.bashrc") never reaches the
    # client: the engine takes the path out first. What the client does
    # with one is tests/unit/shell/download_name_test.cpp's.
    def test_a_blob_made_in_the_page_lands_in_the_download_folder(self):
        client, win, links = self.open_page()
        folder = client.home / "Downloads"
        client.click_page(win, *links["blob"])
        wait_for(lambda: "notes.txt" in self.files(folder), 15, what="the blob download")
        self.assertEqual((folder / "notes.txt").read_text(), "made in the page")
        self.assertEqual(self.files(folder), ["notes.txt"])

    def test_a_long_name_is_cut_to_leave_room_for_the_temporary_suffixes(self):
        # The engine writes to "<name>.part.wkdownload", 16 bytes more than
        # the saved name, and a directory entry holds 255 bytes: 80 Chinese
        # characters (240 bytes) are one character too many.
        name = "名" * 80
        cases = [
            # (case, suggested name, already in the folder, saved as)
            ("80 characters", name, None, "名" * 79),
            ("80 characters and an extension", name + ".pdf", None, "名" * 78 + ".pdf"),
            ("the cut name already taken", name + ".pdf", "名" * 78 + ".pdf", "名" * 77 + " (1).pdf"),
        ]
        client, win, links = self.open_page()
        folder = client.home / "Downloads"
        for i, (case, suggested, existing, saved) in enumerate(cases):
            with self.subTest(case):
                if existing:
                    (folder / existing).write_bytes(b"the user's own file")
                body = f"case {i}".encode()
                self.attachment("/files/report", suggested, body)
                client.click_page(win, *links["attachment"])
                wait_for(lambda: saved in self.files(folder) and (folder / saved).read_bytes() == body, 15,
                         what=f"the download saved as {len(saved.encode())} bytes")
                self.assertLessEqual(len(saved.encode()), 239)
                self.assertFalse([n for n in self.files(folder) if n.endswith((".part", ".wkdownload"))])
        self.assertNotIn("下载失败", client.stderr())

    def test_a_download_that_cannot_be_saved_names_its_file_beside_the_failure(self):
        self.attachment("/files/report", "报告 2024.pdf", b"the report")
        client, win, links = self.open_page(download_dir="blocked/Downloads",
                                            env={"LD_PRELOAD": str(self.label_recorder())})
        # A file where the download folder's parent should be.
        (client.home / "blocked").write_text("not a folder")
        client.click_page(win, *links["attachment"])
        row = wait_for(lambda: next((l[len(ROW):] for l in client.stderr().splitlines()
                                     if l.startswith(ROW) and "下载失败" in l), None), 15, what="the failed row")
        shown, status = row.split(" | ")
        self.assertEqual(shown, "报告 2024.pdf")
        self.assertTrue(status.startswith("下载失败：无法创建下载文件夹 "), status)
        self.assertEqual((client.home / "blocked").read_text(), "not a folder")

    def key(self, *keys):
        self.desktop.x("xdotool", "key", "--delay", "80", *keys)

    def download_linked_file(self, client, win, x, y):
        """The page menu's "Download Linked File" on the link at x, y: the
        third of the link's items (Open Link, Open Link in New Window, ...)."""
        def shown():
            out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(client.proc.pid), check=False)
            return [int(w) for w in out.split() if int(w) != win]
        before = shown()
        client.click_page(win, x, y, button=3)
        wait_for(lambda: [w for w in shown() if w not in before], 30, what="the context menu")
        self.key("Down", "Down", "Down", "Return")
        # Gone again, so that the next menu is a new one on screen.
        wait_for(lambda: not [w for w in shown() if w not in before], 30, what="the context menu to close")

    def test_download_linked_file_names_the_file_as_the_address_does(self):
        # The address's last segment, with an extension from the response's
        # type. (Which name wins when the server names the file too is the
        # unit table's, DownloadName.)
        self.site.route("/files/report", type="text/plain", body="plain notes")
        client, win, links = self.open_page()
        folder = client.home / "Downloads"
        self.download_linked_file(client, win, *links["attachment"])
        wait_for(lambda: "report.txt" in self.files(folder) and (folder / "report.txt").read_bytes() == b"plain notes",
                 20, what=f"report.txt in {self.files(folder)}")
        self.assertEqual(self.files(folder), ["report.txt"])

    def test_opening_a_file_no_application_handles_says_so_and_offers_its_folder(self):
        # Nothing on the test desktop opens a file of no known type.
        self.attachment("/files/report", "data.qlx", b"\x00\x01\x02 no type")
        client, win, links = self.open_page(env={"LD_PRELOAD": str(self.label_recorder()),
                                                 "RECORD_LABELS_CLICK": "打开"})
        client.click_page(win, *links["attachment"])
        rows = lambda: [l for l in client.stderr().splitlines() if l.startswith(ROW)]
        wait_for(lambda: f"{ROW}clicking [打开]" in rows(), 20, what="the open button clicked")
        row = wait_for(lambda: next((l[len(ROW):] for l in client.stderr().splitlines()
                                     if l.startswith(ROW) and "没有可打开此文件的应用" in l), None), 15,
                       what=f"the row saying so in {rows()}")
        self.assertEqual(row, "data.qlx | 没有可打开此文件的应用 [打开所在文件夹]")
        self.assertEqual(client.opened_urls(), [])

    def test_a_download_running_at_quit_is_cancelled_and_leaves_nothing(self):
        self.site.route("/files/slow", trickle=0.005, body="x" * 40000, type="application/octet-stream",
                        headers={"Content-Disposition": 'attachment; filename="big.iso"'})
        client, win, links = self.open_page()
        folder = client.home / "Downloads"
        # The engine waits for the first 512 bytes (content sniffing) before it
        # decides; after those, the rest takes minutes.
        client.click_page(win, *links["slow"])
        # Written under a temporary name while it runs, never the final one.
        wait_for(lambda: "big.iso.part" in self.files(folder), 15, what="the partial file")
        self.assertNotIn("big.iso", self.files(folder))
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        self.desktop.x("xdotool", "key", "ctrl+q")
        self.assertEqual(client.wait(15), 0)
        self.assertEqual(self.files(folder), [])


if __name__ == "__main__":
    unittest.main()
