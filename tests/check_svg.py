"""Parses an SVG file as XML and prints what the tests check: the number of path elements,
how many of them are dashed, and how many elements would reach outside the file (scripts,
foreign objects, references to other files). Usage: check_svg.py PICTURE"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == SVG + "svg", root.tag
paths = root.findall(".//" + SVG + "path")
dashed = [p for p in paths if p.get("stroke-dasharray")]
outside = 0
for e in root.iter():
    if e.tag in (SVG + "script", SVG + "foreignObject", SVG + "image", SVG + "use"):
        outside += 1
    for name, value in e.attrib.items():
        if name.endswith("href") or (value.startswith("url(") and not value.startswith("url(#")):
            outside += 1
print(len(paths), len(dashed), outside)
