#!/usr/bin/env python3
# Kill -9 and full-disk trials against the built programs. Each trial starts
# from a known database, interrupts or starves one operation, lets the next
# start clean up, and checks that the file is whole and holds exactly the state
# before or the state after the operation (nothing lost, nothing half-done).
#
# crashcampaign.py BUILD_DIR WORK_DIR [kill|disk|all] [TRIALS_PER_KIND]
# Run as root (the full-disk trials mount a tmpfs); ImageMagick's convert makes
# the photos. SEED=N changes the kill moments.
import hashlib, os, random, shutil, signal, sqlite3, subprocess, sys, time

BUILD, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WHAT = sys.argv[3] if len(sys.argv) > 3 else "all"
N = int(sys.argv[4]) if len(sys.argv) > 4 else 20
CLI, GUI = os.path.join(BUILD, "sarvinak-cli"), os.path.join(BUILD, "sarvinak")
BIG, SMALL, PHOTOS = (os.path.join(WORK, n) for n in ("big.xlsx", "small.xlsx", "photos"))
# A temp folder of its own: the window program allows one copy per temp folder.
os.makedirs(os.path.join(WORK, "tmp"), exist_ok=True)
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR="/tmp/runtime-root",
           TMPDIR=os.path.join(WORK, "tmp"))
random.seed(int(os.environ.get("SEED", "25")))

HEADS = ["کد_دانش آموز", "نام دانش آموز", "نام_خانوادگی", "کد_ملی", "نام پدر", "جنسیت 1 پسر 2 دختر", "محل_صدور",
         "تاریخ_تولد", "محل_تولد", "کد_کلاس", "نام_کلاس", "کد_پایه_حتما_عدد_وارد_شود",
         "وضعیتـقبولیـخرداد۱ـشهریورـ۲ـمردودـ۳"]


def make_workbook(out, n, base):
    """A students workbook of n pupils of grade 6, 30 to a class."""
    import zipfile
    from xml.sax.saxutils import escape

    def col(c):
        s = ""
        c += 1
        while c:
            c, r = divmod(c - 1, 26)
            s = chr(65 + r) + s
        return s

    def cell(r, c, v):
        ref = "%s%d" % (col(c), r)
        if isinstance(v, int):
            return '<c r="%s"><v>%d</v></c>' % (ref, v)
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(v))

    rows = ['<row r="1">' + "".join(cell(1, c, h) for c, h in enumerate(HEADS)) + "</row>"]
    for i in range(n):
        values = [base + i, "نام‌%d" % (i % 97), "خانوادگی %d" % (i % 89), "%010d" % (1234567000 + i),
                  "پدر %d" % (i % 83), 1 + i % 2, "تهران", 980101 + i % 28, "تهران", 1000 + i // 30,
                  "ششم %d" % (i // 30), 6, 1]
        rows.append('<row r="%d">' % (i + 2) + "".join(cell(i + 2, c, v) for c, v in enumerate(values)) + "</row>")
    ns = "http://schemas.openxmlformats.org"
    z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
    z.writestr("[Content_Types].xml",
               '<?xml version="1.0"?><Types xmlns="%s/package/2006/content-types"><Default Extension="rels" '
               'ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
               'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/'
               'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/'
               'sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"'
               '/></Types>' % ns)
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/officeDocument/2006/relationships/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (ns, ns))
    z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s/spreadsheetml/2006/main" '
               'xmlns:r="%s/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" '
               'r:id="rId1"/></sheets></workbook>' % (ns, ns))
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s/package/2006/'
               'relationships"><Relationship Id="rId1" Type="%s/officeDocument/2006/relationships/worksheet" '
               'Target="worksheets/sheet1.xml"/></Relationships>' % (ns, ns))
    z.writestr("xl/worksheets/sheet1.xml", '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s/'
               'spreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>' % (ns, "".join(rows)))
    z.close()


def make_inputs():
    if not os.path.exists(BIG):
        make_workbook(BIG, 20000, 2000000000)
    if not os.path.exists(SMALL):
        make_workbook(SMALL, 300, 3000000000)
    if not os.path.isdir(PHOTOS):
        os.makedirs(PHOTOS)
        for i in range(100):  # about 200 KB each, photos of the small school's pupils
            subprocess.run(["convert", "-size", "600x800", "plasma:fractal", "-quality", "92",
                            os.path.join(PHOTOS, "%d.jpg" % (3000000000 + i))], check=True)

results = []  # (kind, outcome, note)


def cli(db, *args, timeout=120):
    p = subprocess.run([CLI, "--db", db, *args], env=ENV, capture_output=True, text=True, timeout=timeout)
    return p.returncode, p.stdout + p.stderr


def digest(db):
    """What the file holds, or why it cannot be read."""
    if not os.path.exists(db):
        return "absent"
    try:
        c = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
        ic = c.execute("PRAGMA integrity_check").fetchall()
        if ic != [("ok",)]:
            return "DAMAGED %s" % ic[:2]
        h = hashlib.md5()
        for sql in ("SELECT StudentCode, FirstName, LastName, NationalCode, length(studentphoto), "
                    "hex(substr(studentphoto, -16)) FROM Students ORDER BY rowid",
                    "SELECT count(*), sum(Val1 IS NOT NULL) FROM TosifiScore",
                    "SELECT * FROM ClassGroups ORDER BY rowid", "SELECT * FROM schoolmanager", "SELECT * FROM Schools",
                    "SELECT * FROM DuplicateRegister ORDER BY rowid"):
            for row in c.execute(sql):
                h.update(repr(row).encode())
        n = c.execute("SELECT count(*) FROM Students").fetchone()[0]
        c.close()
        return "%d pupils %s" % (n, h.hexdigest()[:10])
    except Exception as e:
        return "UNREADABLE %s" % e


def leftovers(folder):
    """Half-written files the next start did not take away."""
    found = []
    for root, dirs, files in os.walk(folder):
        for f in files + dirs:
            if f.endswith((".part", ".building", "-journal", "-wal")) or ".building" in f or ".part" in f:
                path = os.path.join(root, f)
                note = ""
                if os.path.isfile(path):
                    head = open(path, "rb").read(8)
                    note = " (%d bytes, %s)" % (os.path.getsize(path),
                                                "hot" if head == bytes.fromhex("d9d505f920a163d7") else "not hot")
                found.append(os.path.relpath(path, folder) + note)
    return found


def backups_whole(db):
    bad = []
    folder = os.path.join(os.path.dirname(db), "backups")
    for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if f.endswith(".abs") and not f.startswith("."):
            d = digest(os.path.join(folder, f))
            if not d[0].isdigit():
                bad.append("%s: %s" % (f, d))
    return bad


def fresh(folder, pupils_book=SMALL, photos=False):
    """A school with the small workbook's 300 pupils (and photos)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    db = os.path.join(folder, "Sarvinak.abs")
    assert cli(db, "init")[0] == 0
    assert cli(db, "import", "students", pupils_book, "--year", "1403")[0] == 0
    assert cli(db, "profile", "set", "SchoolName=دبستان آزمایش", "modirname=مدیر آزمایش")[0] == 0
    if photos:
        assert cli(db, "photos", PHOTOS)[0] == 0
    return db


def template(name, **kw):
    """A prepared school copied for each trial (made once)."""
    folder = os.path.join(WORK, "template-" + name)
    if not os.path.exists(os.path.join(folder, "Sarvinak.abs")):
        fresh(folder, **kw)
    return folder


def copy_school(tpl, folder):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(tpl, folder)
    return os.path.join(folder, "Sarvinak.abs")


def next_start(db):
    """What the user's next start does first: the program's own start-up
    (the CLI's init runs the same steps and removes leftovers)."""
    rc, out = cli(db, "backups")
    rc2, out2 = cli(db, "profile", "show")
    return rc, rc2, out + out2


def wanted(kind):
    """KINDS=word,word limits the trials to kinds holding one of the words."""
    only = [w for w in os.environ.get("KINDS", "").split(",") if w]
    return not only or any(w in kind for w in only)


def record(kind, outcome, note=""):
    results.append((kind, outcome, note))
    print("%-22s %-8s %s" % (kind, outcome, note), flush=True)


def killed_run(cmd, delay, cwd=None):
    p = subprocess.Popen(cmd, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
    try:
        p.wait(timeout=delay)
        return "ended"
    except subprocess.TimeoutExpired:
        os.kill(p.pid, signal.SIGKILL)
        p.wait()
        return "killed"


def orphan_readers():
    """Readers whose program is gone (their parent is no longer ours)."""
    out = subprocess.run(["pgrep", "-f", os.path.join(BUILD, "sarvinak-reader")], capture_output=True, text=True)
    orphans = []
    for pid in out.stdout.split():
        try:
            ppid = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()[1]
            parent = open("/proc/%s/cmdline" % ppid, "rb").read().split(b"\0")[0].decode()
        except (OSError, IndexError):
            continue
        if not parent.startswith(os.path.join(BUILD, "sarvinak")):
            orphans.append(pid)
    return orphans


# ------------------------------------------------------------------ kill -9
def kill_operation(kind, tpl, args, states, max_delay, photos=False):
    """Kills `args` at random moments; the file must hold one of `states`."""
    for i in range(N if wanted(kind) else 0):
        db = copy_school(tpl, os.path.join(WORK, "k"))
        delay = random.uniform(0.0, max_delay)
        how = killed_run([CLI, "--db", db, *args], delay)
        time.sleep(0.3)  # the reader notices its parent's death
        orphans = orphan_readers()
        rc, rc2, out = next_start(db)
        d = digest(db)
        left = leftovers(os.path.dirname(db))
        badb = backups_whole(db)
        ok = d in states.values() and not left and not badb and not orphans and rc == 0 and rc2 == 0
        which = [k for k, v in states.items() if v == d]
        record(kind, "ok" if ok else "FAIL",
               "%s at %.2fs -> %s%s%s%s" % (how, delay, which[0] if which else d, " leftovers %s" % left if left else "",
                                            " bad backups %s" % badb if badb else "",
                                            " orphan reader" if orphans else ""))
        for pid in orphans:
            os.kill(int(pid), signal.SIGKILL)


def states_of(tpl, args):
    """The state before and after `args` run to its end on a copy of tpl."""
    db = copy_school(tpl, os.path.join(WORK, "s"))
    before = digest(db)
    t0 = time.time()
    rc, out = cli(db, *args)
    took = time.time() - t0
    assert rc == 0, out
    return {"before": before, "after": digest(db)}, took


def kill_trials():
    small = template("small")
    big_states, took = states_of(small, ["import", "students", BIG, "--year", "1403"])
    kill_operation("kill import students", small, ["import", "students", BIG, "--year", "1403"], big_states,
                   took * 1.1)
    upd_states, took = states_of(small, ["import", "students", BIG, "--year", "1403", "--update"])
    kill_operation("kill import --update", small, ["import", "students", BIG, "--year", "1403", "--update"],
                   upd_states, took * 1.1)
    ph_states, took = states_of(small, ["photos", PHOTOS])
    kill_operation("kill photos", small, ["photos", PHOTOS], ph_states, took * 1.1)
    # restore: the newest backup (the one before the profile was set)
    db = os.path.join(small, "Sarvinak.abs")
    name = sorted(f for f in os.listdir(os.path.join(small, "backups")) if f.endswith(".abs"))[-1]
    rs_states, took = states_of(small, ["restore", name])
    kill_operation("kill restore", small, ["restore", name], rs_states, took * 1.1)
    pf_states, took = states_of(small, ["profile", "set", "SchoolName=دبستان دیگر"])
    kill_operation("kill profile set", small, ["profile", "set", "SchoolName=دبستان دیگر"], pf_states, took * 1.2)
    # init of a new school: nothing, or a whole database
    for i in range(N if wanted("kill init") else 0):
        folder = os.path.join(WORK, "k")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        db = os.path.join(folder, "Sarvinak.abs")
        delay = random.uniform(0.0, 0.8)
        how = killed_run([CLI, "--db", db, "init"], delay)
        had = os.path.exists(db)
        rc, out = cli(db, "init")
        d = digest(db)
        left = leftovers(folder)
        ok = rc == 0 and d.startswith("1 pupils") and not left
        record("kill init", "ok" if ok else "FAIL",
               "%s at %.2fs, file %s -> next init %d, %s%s" % (how, delay, "there" if had else "absent", rc, d,
                                                                " leftovers %s" % left if left else ""))
    # the window program's start on a big school: mark set, full check behind
    # the window; killed at any moment the file stays as it was and the next
    # start (which finds the mark) runs the full check first.
    big = template("big", pupils_book=BIG)
    for i in range(N if wanted("kill window start") else 0):
        db = copy_school(big, os.path.join(WORK, "k"))
        before = digest(db)
        if i % 2:
            open(db + ".running", "w").close()  # an earlier run that ended unclean
        delay = random.uniform(0.0, 2.5)
        how = killed_run([GUI, "--db", db], delay)
        mark = os.path.exists(db + ".running")
        rc, rc2, out = next_start(db)
        d = digest(db)
        left = leftovers(os.path.dirname(db))
        ok = d == before and not left and rc == 0 and rc2 == 0 and (mark or how == "ended" or delay < 0.3)
        record("kill window start", "ok" if ok else "FAIL",
               "%s at %.2fs (%s) mark after: %s -> %s" % (how, delay, "mark before" if i % 2 else "clean before",
                                                          "yes" if mark else "no",
                                                          "unchanged" if d == before else d))
    # page images written over an earlier export
    for i in range(N if wanted("kill report") else 0):
        db = copy_school(small, os.path.join(WORK, "k"))
        out = os.path.join(WORK, "k", "out")
        os.makedirs(out)
        rc, msg = cli(db, "report", "sarvinak", "--year", "1403", "--grade", "6", "--class", "1000", "--out",
                      os.path.join(out, "r.pdf"), "--png", out)
        first = sorted(f for f in os.listdir(out) if f.endswith(".png"))
        sums = {f: hashlib.md5(open(os.path.join(out, f), "rb").read()).hexdigest() for f in first}
        delay = random.uniform(0.0, 3.0)
        how = killed_run([CLI, "--db", db, "report", "sarvinak", "--year", "1403", "--grade", "6", "--out",
                          os.path.join(out, "r.pdf"), "--png", out], delay)
        now = sorted(f for f in os.listdir(out) if f.endswith(".png"))
        unchanged = now == first and all(
            hashlib.md5(open(os.path.join(out, f), "rb").read()).hexdigest() == sums[f] for f in first)
        partial = [f for f in os.listdir(out) if ".partial-" in f]
        d = digest(db)
        ok = rc == 0 and (unchanged or how == "ended") and d[0].isdigit()
        record("kill report --png", "ok" if ok else "FAIL",
               "%s at %.2fs: %d earlier pages %s, %d now%s" % (how, delay, len(first),
                                                             "unchanged" if unchanged else "replaced", len(now),
                                                             ", unfinished folder %s left" % partial if partial else ""))


# --------------------------------------------------------------- disk full
MNT = None


def mount(size_mb):
    global MNT
    MNT = os.path.join(WORK, "mnt")
    subprocess.run(["umount", MNT], capture_output=True)
    os.makedirs(MNT, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dm" % size_mb, "tmpfs", MNT], check=True)


def fill(leave_kb):
    """Fills the disk to leave about `leave_kb` free."""
    filler = os.path.join(MNT, "filler")
    st = os.statvfs(MNT)
    free = st.f_bavail * st.f_frsize
    size = max(0, free - leave_kb * 1024)
    with open(filler, "wb") as f:
        f.truncate(0)
        chunk = b"\0" * (1 << 20)
        while size > 0:
            f.write(chunk[:min(size, len(chunk))])
            size -= min(size, len(chunk))


def unfill():
    try:
        os.remove(os.path.join(MNT, "filler"))
    except FileNotFoundError:
        pass


def disk_operation(kind, tpl, args, states, leaves, gui=False):
    for leave in leaves if wanted(kind) else []:
        db = copy_school(tpl, os.path.join(MNT, "school"))
        fill(leave)
        rc, out = cli(db, *args) if not gui else (None, "")
        unfill()
        rc1, rc2, o2 = next_start(db)
        d = digest(db)
        left = leftovers(os.path.dirname(db))
        badb = backups_whole(db)
        said_full = "دیسک پر است" in out
        which = [k for k, v in states.items() if v == d]
        ok = (d in states.values() and not left and not badb and rc1 == 0 and rc2 == 0 and
              (rc == 0 and which == ["after"] or rc != 0 and which == ["before"] and said_full))
        first = [l for l in out.splitlines() if l.strip() and "QStandardPaths" not in l][:1]
        record(kind, "ok" if ok else "FAIL",
               "%5d KB free: exit %s -> %s%s%s%s" % (leave, rc, which[0] if which else d,
                                                   " leftovers %s" % left if left else "",
                                                   " bad backups %s" % badb if badb else "",
                                                   "" if rc == 0 else " | " + (first[0][:110] if first else "")))
        shutil.rmtree(os.path.join(MNT, "school"), ignore_errors=True)


def disk_trials():
    mount(160)
    small = template("small")
    photos = template("photos", photos=True)
    leaves = [0, 16, 64, 256, 1024, 4096, 16384, 65536]
    st, _ = states_of(small, ["import", "students", BIG, "--year", "1403"])
    disk_operation("full import students", small, ["import", "students", BIG, "--year", "1403"], st, leaves)
    st, _ = states_of(small, ["import", "students", BIG, "--year", "1403", "--update"])
    disk_operation("full import --update", small, ["import", "students", BIG, "--year", "1403", "--update"], st,
                   leaves)
    st, _ = states_of(small, ["photos", PHOTOS])
    disk_operation("full photos", small, ["photos", PHOTOS], st, leaves)
    name = sorted(f for f in os.listdir(os.path.join(photos, "backups")) if f.endswith(".abs"))[0]
    st, _ = states_of(photos, ["restore", name])
    disk_operation("full restore", photos, ["restore", name], st, leaves)
    st, _ = states_of(small, ["profile", "set", "SchoolName=دبستان دیگر"])
    disk_operation("full profile set", small, ["profile", "set", "SchoolName=دبستان دیگر"], st, [0, 4, 16, 64])
    # init of a new school
    for leave in [0, 16, 64, 256, 1024, 4096] if wanted("full init") else []:
        folder = os.path.join(MNT, "school")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        db = os.path.join(folder, "Sarvinak.abs")
        fill(leave)
        rc, out = cli(db, "init")
        unfill()
        had = digest(db)
        rc2, out2 = cli(db, "init")
        d = digest(db)
        left = leftovers(folder)
        ok = (rc == 0 or had == "absent" and "دیسک پر است" in out) and rc2 == 0 and d.startswith("1 pupils") and \
            not left
        first = [l for l in out.splitlines() if l.strip() and "QStandardPaths" not in l][-1:]
        record("full init", "ok" if ok else "FAIL",
               "%5d KB free: exit %d, file %s; next init %d -> %s%s" % (leave, rc, had.split(" ")[0], rc2, d,
                                                                       "" if rc == 0 else " | " + first[0][:110]))
        shutil.rmtree(folder, ignore_errors=True)
    # the window program's start: the mark and nothing else is written; on a
    # full disk it must still start and leave the file as it was.
    for leave in [0, 16, 1024] if wanted("full window start") else []:
        db = copy_school(small, os.path.join(MNT, "school"))
        before = digest(db)
        fill(leave)
        how = killed_run([GUI, "--db", db], 4.0)
        unfill()
        d = digest(db)
        left = leftovers(os.path.dirname(db))
        record("full window start", "ok" if d == before and not left else "FAIL",
               "%5d KB free: %s after 4 s, file %s" % (leave, "still running" if how == "killed" else "ended",
                                                      "unchanged" if d == before else d))
        shutil.rmtree(os.path.join(MNT, "school"), ignore_errors=True)
    # page images on a full disk over an earlier export
    for leave in [0, 64, 256, 1024] if wanted("full report") else []:
        db = copy_school(small, os.path.join(WORK, "k"))
        out = os.path.join(MNT, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        cli(db, "report", "sarvinak", "--year", "1403", "--grade", "6", "--class", "1000", "--out",
            os.path.join(out, "r.pdf"), "--png", out)
        first = {f: hashlib.md5(open(os.path.join(out, f), "rb").read()).hexdigest() for f in os.listdir(out)}
        fill(leave)
        rc, msg = cli(db, "report", "sarvinak", "--year", "1403", "--grade", "6", "--out", os.path.join(out, "r.pdf"),
                      "--png", out)
        unfill()
        now = {f: hashlib.md5(open(os.path.join(out, f), "rb").read()).hexdigest() for f in os.listdir(out)
               if f != "filler"}
        ok = (rc == 0 or now == first and "دیسک پر است" in msg)
        first_line = [l for l in msg.splitlines() if l.strip() and "QStandardPaths" not in l][:1]
        record("full report --png", "ok" if ok else "FAIL",
               "%5d KB free: exit %d, %d files before, %s%s" % (leave, rc, len(first),
                                                               "unchanged" if now == first else "%d now" % len(now),
                                                               "" if rc == 0 else " | " + first_line[0][:110]))
    subprocess.run(["umount", MNT])


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    make_inputs()
    if WHAT in ("kill", "all"):
        kill_trials()
    if WHAT in ("disk", "all"):
        disk_trials()
    kinds = {}
    for k, o, _ in results:
        kinds.setdefault(k, [0, 0])[o == "ok"] += 1
    print("\nkind                   tries  ok  failed")
    for k, (bad, good) in kinds.items():
        print("%-22s %5d %4d %6d" % (k, bad + good, good, bad))
