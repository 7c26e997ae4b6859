#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/seed-*) from what the tests
use: the Skype texts and recorder commands their cases send, the property lists and sound files of
the source tree, the report layouts of the handset tests. Run it again after the tests change;
the seeds it writes are replaced, other corpus files are kept.

    python3 tools/fuzz-seeds.py
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def target_dir(target):
    path = os.path.join(CORPUS, target)
    os.makedirs(path, exist_ok=True)
    for old in glob.glob(os.path.join(path, "seed-*")):
        os.remove(old)
    return path


def write(target, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(CORPUS, target, "seed-" + name), "wb") as f:
        f.write(data)


def literals(path):
    """The C++ string literals of a file, escapes of the simple kind undone."""
    text = open(path, encoding="utf-8", errors="replace").read()
    out = []
    for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        s = m.group(1)
        if "\\x" in s or "\\u" in s:
            continue
        out.append(s.replace('\\"', '"').replace("\\\\", "\\"))
    return out


SKYPE_WORDS = ("CALL ", "USER ", "USERS ", "VOICEMAIL ", "VOICEMAILS ", "GROUP ", "GROUPS ", "AUDIO_IN ",
               "AUDIO_OUT ", "MUTE ", "PROFILE ", "USERSTATUS ", "CURRENTUSERHANDLE ", "CALLHISTORYCHANGED",
               "SKYPEVERSION ", "CONNSTATUS ", "ERROR ", "CHAT ", "DELETED ", "CALLS ", "CHATMESSAGE ")


def skype_texts(folder):
    """Per test file, the Skype texts its cases use, in the order they appear."""
    seeds = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", folder, "**", "*.*"), recursive=True)):
        if not path.endswith((".cpp", ".h")):
            continue
        texts = [s for s in literals(path) if s.startswith(SKYPE_WORDS) and len(s) < 200]
        if texts:
            seeds[os.path.splitext(os.path.basename(path))[0]] = texts
    return seeds


# The answers to one call's queries, as the screens' data model and the console ask them.
CALL_ANSWERS = ["<1700000000", "<alice", "<Alice", "<RINGING", "<INCOMING_P2P", "<0", "<FALSE", "<0", "<0"]


def skype_seeds():
    cc = skype_texts("controlcenter")
    console = skype_texts("console")
    for target, groups in (("cc_skype", cc), ("screens_skype", cc), ("recorder_replies", {}),
                           ("console_skype", {**console, **cc})):
        if target == "recorder_replies":
            continue
        target_dir(target)
        for name, texts in groups.items():
            write(target, name, "\n".join(texts) + "\n")
        # A whole call: the load after the attach (a pause), then a call answered from its queries.
        write(target, "call-with-answers",
              "\n".join(["", "<USERS alice, bob", "<=USERS alice, bob"] + CALL_ANSWERS +
                        ["CALL 42 STATUS RINGING", "CALL 42 STATUS INPROGRESS", "CALL 42 DURATION 5",
                         "CALL 42 STATUS FINISHED", ""]) + "\n")


def recorder_seeds():
    commands = []
    for path in glob.glob(os.path.join(ROOT, "tests", "recorder", "app", "*_test.cpp")):
        commands += [s for s in literals(path) if re.match(r"^(GET|SET|PONG|HIDE|FOCUS|FOO|get)", s)]
    target_dir("recorder_commands")
    seen = list(dict.fromkeys(commands))
    write("recorder_commands", "all-commands", "\n".join(seen) + "\n")
    write("recorder_commands", "record-pause-resume-stop",
          "PONG\nSET STATUS RECORD\nGET STATUS\nSET STATUS PAUSE\nSET STATUS RESUME\nSET AGC ON\n"
          "SET STATUS STOP\nSET STATUS PLAY\nSET STATUS STOP\n")
    write("recorder_commands", "devices", "SET AUDIO_IN BuiltInMicrophone\nGET AUDIO_IN\nSET AUDIO_OUT BuiltInOutput\n"
          "SET AUDIO_IN \nGET MODE\nSET MODE NORMAL\n")

    replies = []
    for path in glob.glob(os.path.join(ROOT, "tests", "controlcenter", "**", "*_test.cpp"), recursive=True):
        replies += [s for s in literals(path)
                    if re.match(r"^(STATUS|MODE|AUDIO_IN|AUDIO_OUT|AGC|RECORDER ACTIVATED|PING)", s)]
    target_dir("recorder_replies")
    write("recorder_replies", "replies", "\n".join(dict.fromkeys(replies)) + "\n")
    write("recorder_replies", "a-recording", "RECORDER ACTIVATED\nPING\nSTATUS IDLE\n<=CHAT CREATE #me/$x;1\n"
          "STATUS RECORDING\nSTATUS RECORDING_PAUSE\nSTATUS RECORDING\nPING\nSTATUS IDLE\n")

    target_dir("recorder_settings")
    shutil.copy(os.path.join(ROOT, "resources", "recorder", "TovaCAP.rc"),
                os.path.join(CORPUS, "recorder_settings", "seed-bundled.rc"))
    full = open(os.path.join(ROOT, "resources", "recorder", "TovaCAP.rc"), "rb").read()
    write("recorder_settings", "cut-short.rc", full[: len(full) // 2])


def plist_seeds():
    plists = [os.path.join(ROOT, p) for p in (
        "resources/controlcenter/Info.plist", "resources/recorder/Info.plist", "resources/console/Info.plist.in",
        "docs/examples/demo-host.plist", "docs/examples/setup-host.plist", "tests/playback/plain-c-host.plist")]
    for target in ("plist", "bundle_plist", "host_description", "preferences"):
        target_dir(target)
    for path in plists:
        name = os.path.basename(os.path.dirname(path)) + "-" + os.path.basename(path)
        data = open(path, "rb").read()
        for target in ("plist", "bundle_plist"):
            write(target, name, data)
        binary = subprocess.run(["plistutil", "-f", "bin", "-i", path, "-o", "-"], capture_output=True).stdout
        if binary.startswith(b"bplist"):
            write("plist", name + ".bin", binary)
        if "host" in name:
            write("host_description", name, data)
    write("host_description", "file-input-and-handsets.plist", """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Devices</key><array>
<dict><key>Name</key><string>Mic</string><key>InputChannels</key><array><integer>1</integer><integer>2</integer></array>
<key>Input</key><dict><key>Signal</key><string>file</string><key>File</key><string>tone.wav</string></dict></dict>
<dict><key>Name</key><string>Out</string><key>OutputChannels</key><integer>2</integer><key>SampleRate</key><real>44100</real>
<key>BufferFrameSize</key><integer>256</integer><key>OutputChannelsWithoutVolume</key><array><integer>0</integer></array></dict>
<dict><key>Name</key><string>Sine</string><key>UID</key><string>sine:1</string><key>InputChannels</key><integer>1</integer>
<key>Loopback</key><true/><key>Input</key><dict><key>Signal</key><string>sine</string><key>Frequency</key><real>1000</real></dict></dict>
</array>
<key>DefaultInput</key><string>sine:1</string><key>DefaultOutput</key><string>Out</string>
<key>Handsets</key><array>
<dict><key>Model</key><string>LUMA</string><key>LocationID</key><integer>337641472</integer><key>AudioForm</key><string>split</string></dict>
<dict><key>Model</key><string>kite.2</string><key>LocationID</key><integer>337641473</integer></dict>
</array></dict></plist>
""")
    write("preferences", "every-domain.plist", """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>AppleLanguages</key><array><string>zh-Hant</string><string>en</string></array>
<key>Supported Models</key><dict>
 <key>LUMA</key><dict><key>Speaker Volume</key><real>0.5</real><key>Microphone Volume</key><real>0.7</real>
  <key>Speaker Mute</key><false/><key>Key Tone Volume</key><real>0.3</real></dict>
 <key>KT-71.2</key><dict><key>Ring Style</key><integer>4</integer><key>Customized Info</key><dict/></dict>
</dict>
<key>Recording Options</key><dict><key>Recording Notice</key><true/></dict>
<key>AutoLaunchedApplicationDictionary</key><array>
 <dict><key>Path</key><string>/Applications/KAVRO Control Center.app</string><key>Hide</key><false/></dict>
 <dict><key>Path</key><string>/Applications/kite.2.app/</string><key>Hide</key><true/></dict>
</array>
<key>KeyF1Action</key><string>2</string><key>KeyRedialHandle</key><string>alice</string>
<key>KeyRingerStyle</key><string>3</string><key>KeyToneVolume</key><string>4</string>
</dict></plist>
""")

    write("preferences", "autostart-entry.desktop", """[Desktop Entry]
Type=Application
Name=KAVRO Control Center
Exec="/opt/kavro/Applications/KAVRO Control Center.app/Contents/MacOS/KAVRO Control Center"
X-KAVRO-Path=/Applications/KAVRO Control Center.app
X-KAVRO-Hide=false
""")

    target_dir("strings_table")
    for path in glob.glob(os.path.join(ROOT, "resources", "**", "*.strings"), recursive=True):
        parts = os.path.relpath(path, os.path.join(ROOT, "resources")).split(os.sep)
        write("strings_table", "-".join(parts), open(path, "rb").read())
    zh = open(os.path.join(ROOT, "resources", "console", "zh-Hant.lproj", "MainMenu.strings"), "rb").read()
    write("strings_table", "utf16le.strings", b"\xff\xfe" + zh.decode("utf-8").encode("utf-16-le"))


def handset_seeds():
    # The screen handset and the Kite-1 second version: key reports of the chip (0x4B, code), each
    # key pressed and let go, a held key, then every matrix key.
    for target in ("kite1v2_keys", "kite2v2_keys"):
        target_dir(target)
        tap = lambda code, pause=1: bytes([pause, 0x4B, code, 0, 0, 1, 0x4B, 0, 0, 0])
        write(target, "menu-and-digits", b"".join(tap(c) for c in (0x11, 0x13, 0x22, 0x33, 0x44, 0x55, 0x12)))
        write(target, "held-key", bytes([0x1F, 0x4B, 0x24, 0, 0, 0x1F, 0x4B, 0x24, 0, 0, 1, 0x4B, 0, 0, 0]))
        write(target, "every-key", b"".join(tap(row * 16 + col) for row in range(1, 6) for col in range(1, 6)))
    # LUMA: [0] volume bits, [1] counter, [2] length, [7..] type and payload.
    def luma(volume, counter, message):
        r = bytearray(16)
        r[0], r[1] = volume, counter
        r[2] = message[0] if message else 0
        for i, b in enumerate(message[1:8]):
            r[7 + i] = b
        return bytes(r)
    target_dir("luma_reports")
    keys = [luma(0, 0x10 + i, [0x03, 0xD1, 0x00, code]) for i, code in enumerate((0x01, 0x81, 0x05, 0x85, 0x0A, 0x8A))]
    write("luma_reports", "keys", b"".join(bytes([2]) + k for k in keys))
    write("luma_reports", "switch-feature-volume",
          bytes([2]) + luma(0, 0x20, [0x04, 0xD3, 0x00, 0x00, 0x01]) +
          bytes([2]) + luma(0, 0x21, [0x06, 0xD0, 0x00, 0x00, 0x01, 0x02, 0x03]) +
          bytes([10]) + luma(0x01, 0x21, []) + bytes([10]) + luma(0x02, 0x21, []) + bytes([2]) + luma(0, 0x21, []))
    # Tarn: [1] code, [2] sequence byte.
    target_dir("tarn_reports")
    codes = (0x1F, 0x2F, 0x2E, 0x31, 0xBF, 0x20, 0x09, 0x01, 0x02, 0x03, 0x04)
    write("tarn_reports", "codes", b"".join(bytes([2, 0, c, i + 1, 0, 0, 0, 0]) for i, c in enumerate(codes)))
    # Kite-1 first version: [1] code, [2] rolling counter; 0x5A acknowledges.
    target_dir("kite1v1_reports")
    codes = (0x5A, 0x12, 0x01, 0x05, 0x5A, 0x11, 0x20, 0x31)
    write("kite1v1_reports", "codes", b"".join(bytes([2, 0, c, i + 1, 0, 0, 0, 0]) for i, c in enumerate(codes)))
    # The older display handset: "Z", counter, acknowledgement at [6], command at [7], key at [13].
    target_dir("console_poller")
    def z(counter, ack, command, key=0):
        r = bytearray(16)
        r[0], r[1], r[6], r[7], r[13] = ord("Z"), counter, ack, command, key
        return bytes(r)
    write("console_poller", "acks-and-keys",
          bytes([0]) + bytes([2]) + b"HELLO, KITE.2!!!" + bytes([4 * 5]) + z(1, ord("["), 0x41) +
          bytes([4 * 5]) + z(2, 12, 0x90) + bytes([4 * 5]) + z(3, 34, 0x91) + bytes([4 * 5]) + z(4, 0, 0, 0x15) +
          bytes([3]) + bytes(range(16)) + bytes([4 * 10]) + z(5, ord("\\"), 0x42))
    write("console_poller", "silent-handset", bytes([2]) + bytes([2]) + b"NO ANSWER AT ALL" + bytes([4 * 60]) + z(9, 0, 0, 0x23))


def sound_seeds():
    tmp = tempfile.mkdtemp()
    made = []
    def sox(name, *args):
        path = os.path.join(tmp, name)
        subprocess.run(["sox", "-n", *args, path, "synth", "0.01", "sine", "440"], check=True)
        made.append(path)
    sox("u8-mono.wav", "-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer")
    sox("s16-stereo.wav", "-r", "22050", "-c", "2", "-b", "16")
    sox("s24-mono.wav", "-r", "48000", "-c", "1", "-b", "24")
    sox("f32-stereo.wav", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point")
    sox("ulaw.wav", "-r", "8000", "-c", "1", "-e", "u-law")
    sox("s16.aiff", "-r", "8000", "-c", "1", "-b", "16")
    for name, codec in (("tone.mp3", "libmp3lame"), ("tone.m4a", "aac")):
        path = os.path.join(tmp, name)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.05",
                        "-c:a", codec, "-b:a", "32k", path], check=True)
        made.append(path)
    key_tone = os.path.join(ROOT, "resources", "controlcenter", "KeyTones", "5.wav")
    for target in ("audio_file", "clip_player", "recorder_player"):
        target_dir(target)
        for path in made:
            if target == "recorder_player" and not path.endswith((".wav", ".mp3", ".m4a")):
                continue
            write(target, os.path.basename(path), open(path, "rb").read())
    # The key tones are what the control center plays through the library.
    data = open(key_tone, "rb").read()
    if len(data) < 20000:
        write("clip_player", "key-tone-5.wav", data)
    shutil.rmtree(tmp)


def descriptor_seeds():
    """The report descriptors of the backend's tests, and the simulated handsets' as their frame
    writes them (simulators/handsets/frame/ReportDescriptors.cpp)."""
    target_dir("report_descriptor")
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "platform", "linux", "iokit", "*_test.cpp"))):
        text = open(path, encoding="utf-8").read()
        for m in re.finditer(r"const Bytes (k\w+) = \{([^}]*)\};", text):
            data = bytes(int(b, 16) for b in re.findall(r"0x[0-9A-Fa-f]+", m.group(2)))
            write("report_descriptor", m.group(1)[1:].lower(), data)
    values = lambda count: bytes([0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count])
    write("report_descriptor", "telephony-reports",
          bytes([0x05, 0x0B, 0x09, 0x01, 0xA1, 0x01]) + values(8) + bytes([0x09, 0x00, 0x81, 0x02, 0x09, 0x00, 0x91, 0x02, 0xC0]))
    write("report_descriptor", "chip-keys",
          bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01]) + values(4) + bytes([0x09, 0x01, 0x81, 0x02, 0xC0]))
    write("report_descriptor", "chip-commands",
          bytes([0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01]) + values(64) + bytes([0x09, 0x02, 0x92, 0x02, 0x01, 0xC0]))
    write("report_descriptor", "register-buffer",
          bytes([0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01]) + values(16) +
          bytes([0x09, 0x00, 0x82, 0x02, 0x01, 0x09, 0x00, 0x92, 0x02, 0x01, 0xC0]))


def main():
    skype_seeds()
    recorder_seeds()
    plist_seeds()
    handset_seeds()
    sound_seeds()
    descriptor_seeds()


if __name__ == "__main__":
    main()
