#!/usr/bin/env python3
"""tovi-host against a real archive: Orthanc on the loopback with a private
configuration and storage. Captures at both depths go there with --send and
come back through Orthanc's REST API with byte-identical pixel data and the
patient, study and tooth attributes; the store command sends files again; and
every failure (a wrong AE title, an archive that never answers, a stopped
archive) exits non-zero with a message naming the archive and keeps the file.

    pacs-round-trip.py <tovi-host> <plug-in> <data directory> <work directory>
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import urllib.request

ORTHANC = shutil.which("Orthanc") or "/usr/sbin/Orthanc"
PATIENT = ["--patient-name", "Doe^Jane", "--patient-id", "P-0042", "--birth-date", "19800229",
           "--sex", "F", "--accession", "A1"]


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Archive:
    def __init__(self, work):
        self.dicom_port, self.http_port = free_port(), free_port()
        config = {
            "Name": "ToviTestArchive", "DicomAet": "TOVITEST", "DicomPort": self.dicom_port,
            "HttpPort": self.http_port, "StorageDirectory": os.path.join(work, "storage"),
            "IndexDirectory": os.path.join(work, "index"), "RemoteAccessAllowed": False,
            "AuthenticationEnabled": False, "DicomCheckCalledAet": True,
            "DicomAlwaysAllowStore": True, "Plugins": [], "HttpServerEnabled": True,
            "DicomServerEnabled": True, "ConcurrentJobs": 1, "StableAge": 1,
        }
        path = os.path.join(work, "orthanc.json")
        with open(path, "w") as file:
            json.dump(config, file)
        self.log = open(os.path.join(work, "orthanc.log"), "w")
        self.process = subprocess.Popen([ORTHANC, path], stdout=self.log, stderr=self.log)
        for _ in range(300):
            try:
                self.get("/system")
                return
            except OSError:
                if self.process.poll() is not None:
                    fail("Orthanc ended at start; see orthanc.log")
                time.sleep(0.1)
        fail("Orthanc did not answer within 30 s")

    def get(self, path):
        url = "http://127.0.0.1:%d%s" % (self.http_port, path)
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.read()

    def json(self, path):
        return json.loads(self.get(path))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def pixel_data(blob):
    """The value of (7FE0,0010) in an explicit VR little endian file."""
    at = blob.rfind(b"\xe0\x7f\x10\x00")
    if at < 0 or blob[at + 4:at + 6] not in (b"OW", b"OB"):
        fail("no native pixel data element")
    (length,) = struct.unpack_from("<I", blob, at + 8)
    return blob[at + 12:at + 12 + length]


def run(command, expect_success):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if (done.returncode == 0) != expect_success:
        fail("%s exited %d: %s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout + done.stderr


def check_instance(archive, path):
    with open(path, "rb") as file:
        sent = file.read()
    instances = archive.json("/instances")
    for instance in instances:
        stored = archive.get("/instances/%s/file" % instance)
        if pixel_data(stored) == pixel_data(sent) and len(pixel_data(sent)) > 0:
            tags = archive.json("/instances/%s/tags?simplify" % instance)
            break
    else:
        fail("the archive holds no instance with the pixel data of " + path)
    expected = {"PatientName": "Doe^Jane", "PatientID": "P-0042", "PatientBirthDate": "19800229",
                "PatientSex": "F", "AccessionNumber": "A1",
                "StudyInstanceUID": "1.2.826.0.1.3680043.9.7.42"}
    for key, value in expected.items():
        if tags.get(key) != value:
            fail("%s arrived as %r, not %r" % (key, tags.get(key), value))
    teeth = [item["CodeValue"] for item in tags.get("PrimaryAnatomicStructureSequence", [])]
    if teeth != ["22120004", "31982000"]:
        fail("the teeth arrived as %r" % teeth)


def main():
    host, plugin, data, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = [host, "capture", "--teeth", "8,9", "--plugin", plugin, "--data", data] + PATIENT + [
        "--study-uid", "1.2.826.0.1.3680043.9.7.42", "--timeout", "5"]
    archive = Archive(work)
    try:
        target = "TOVITEST@127.0.0.1:%d" % archive.dicom_port
        for bits in ("8", "16"):
            path = os.path.join(work, "capture-%s.dcm" % bits)
            run(base + ["--bits", bits, "--out", path, "--send", target], True)
            check_instance(archive, path)
        run([host, "store", "--to", target, "--calling-aet", "FRONTDESK",
             os.path.join(work, "capture-8.dcm"), os.path.join(work, "capture-16.dcm")], True)

        # A wrong called AE title: the association is rejected, the file stays.
        kept = os.path.join(work, "kept-wrong-title.dcm")
        out = run(base + ["--out", kept, "--send", "NOTTHIS@127.0.0.1:%d" % archive.dicom_port],
                  False)
        if "NOTTHIS@127.0.0.1" not in out or "rejected the association" not in out:
            fail("a wrong AE title gave: " + out)
        if not os.path.getsize(kept):
            fail("the file was not kept after a rejected association")
    finally:
        archive.stop()

    # An archive that takes the connection and never answers: the time-out.
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        port = silent.getsockname()[1]
        kept = os.path.join(work, "kept-silent.dcm")
        started = time.monotonic()
        out = run(base[:-2] + ["--timeout", "2", "--out", kept, "--send",
                               "SILENT@127.0.0.1:%d" % port], False)
        if "SILENT@127.0.0.1:%d" % port not in out or time.monotonic() - started > 60:
            fail("an archive that never answers gave: " + out)
        if not os.path.getsize(kept):
            fail("the file was not kept after a time-out")

    # The stopped archive: nobody listens any more.
    out = run([host, "store", "--to", target, os.path.join(work, "capture-8.dcm")], False)
    if "cannot reach the archive " + target not in out:
        fail("a stopped archive gave: " + out)
    print("pacs round trip: stored, read back and refused as expected")


if __name__ == "__main__":
    main()
