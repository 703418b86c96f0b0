<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MainWindow</name>
    <message>
        <source>Copy Sequence</source>
        <translation>시퀀스 복사</translation>
    </message>
    <message>
        <source>Paste Sequence</source>
        <translation>시퀀스 붙여넣기</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>지도</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>속성</translation>
    </message>
    <message>
        <source>Show Presets</source>
        <translation>프리셋 표시</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Play / Pause</source>
        <translation>재생 / 일시 정지</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
    <message>
        <source>These are global properties of the cloud layer, and are not time-dependent.</source>
        <translation>구름 레이어 전체의 속성이며 시간에 따라 변하지 않습니다.</translation>
    </message>
    <message>
        <source>Properties of the selected sky keyframe/s. Changing these values affects all selected keyframes.</source>
        <translation>선택한 하늘 키프레임의 속성입니다. 값을 바꾸면 선택한 모든 키프레임이 바뀝니다.</translation>
    </message>
    <message>
        <source>Orvelle</source>
        <translation>Orvelle</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>Properties of the sky and atmosphere - these are properties that are not time-dependent.</source>
        <translation>하늘과 대기의 속성으로, 시간에 따라 변하지 않습니다.</translation>
    </message>
    <message>
        <source>This is the timeline. The Sky row shows sky keyframes, the Cloud row shows cloud keyframes.</source>
        <translation>타임라인입니다. 하늘 행은 하늘 키프레임을, 구름 행은 구름 키프레임을 보여 줍니다.</translation>
    </message>
    <message>
        <source>Drag the bottom row to move the timeline.</source>
        <translation>맨 아래 행을 끌면 타임라인이 움직입니다.</translation>
    </message>
    <message>
        <source>Drag the red time marker by its grey handle to change the current time.</source>
        <translation>빨간 시간 표시를 회색 손잡이로 끌면 현재 시간이 바뀝니다.</translation>
    </message>
    <message>
        <source>Zoom in and out with the mouse wheel.</source>
        <translation>마우스 휠로 확대하고 축소합니다.</translation>
    </message>
    <message>
        <source>Click on a keyframe to select, shift-click to select more than one, or box-select.</source>
        <translation>키프레임을 클릭하여 선택하고, Shift+클릭으로 여러 개를 선택하거나 상자로 선택합니다.</translation>
    </message>
    <message>
        <source>Drag a selected keyframe to change its time.</source>
        <translation>선택한 키프레임을 끌면 시간이 바뀝니다.</translation>
    </message>
    <message>
        <source>When keyframes are selected you can edit their properties in the Properties window.</source>
        <translation>키프레임을 선택하면 속성 창에서 그 속성을 편집할 수 있습니다.</translation>
    </message>
</context>
</TS>
