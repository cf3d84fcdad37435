"""Helpers shared by the firmware source generators."""


def write_if_changed(path, text):
    """Writes the file only when its text differs, so builds stay incremental."""
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
