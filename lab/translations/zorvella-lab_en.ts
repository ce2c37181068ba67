<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>lab::LabWindow</name>
    <message numerus="yes">
        <source>Lines between the cells, from %n pixels a cell</source>
        <translation>
            <numerusform>Lines between the cells, from %n pixel a cell</numerusform>
            <numerusform>Lines between the cells, from %n pixels a cell</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n generations/s</source>
        <translation>
            <numerusform>%n generation/s</numerusform>
            <numerusform>%n generations/s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames/s</source>
        <translation>
            <numerusform>%n frame/s</numerusform>
            <numerusform>%n frames/s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exporting %n generations to %1</source>
        <translation>
            <numerusform>Exporting %n generation to %1</numerusform>
            <numerusform>Exporting %n generations to %1</numerusform>
        </translation>
    </message>
</context>
</TS>
