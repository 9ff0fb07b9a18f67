// The start page: tiles leading into the program, to web pages and to downloadable sample
// projects. It talks to the program only through the context property "qmlBridge".
import QtQuick 2.7
import QtQuick.Layouts 1.11
import QtQuick.Controls 1.4

Item {
    id: root

    property bool debugOutlines: false
    property int previewSize: 150
    property string infoText: apply_styles("<h2 class_header>Welcome to Pendrova</h2>")
    property string mainHeader: "Pendrova - Quick Start & Movebank Repository Projects"
    property int contentMargin: 20
    property real imageContentRatioPreview: 0.6
    property color col_pendrovaRed: "#9F0D0F"
    property color col_lightGray: "#DCDCDC"
    property color col_contrastText: "#000000"
    property int cursor_clickme: Qt.PointingHandCursor

    function apply_styles(desc) {
        var styles = [["class_header", "color:#2980b9;font-variant:small-caps"],
                      ["class_header_link", "color:#2980b9;font-variant:small-caps"],
                      ["class_link", "color:#2980b9"]];
        for (var i = 0; i < styles.length; ++i)
            desc = desc.replace(new RegExp(styles[i][0], "g"), "style=\"" + styles[i][1] + "\"");
        return desc;
    }

    function addFileSizeParagraph(projectSize, projectSizeInflated) {
        if (projectSize > 0 || projectSizeInflated > 0)
            return "<p>[" + Math.round((projectSize + projectSizeInflated) / (1024 * 1024))
                    + " MB Diskspace required]</p>";
        return "";
    }

    // Only web pages are opened from the description: a link must not start a local program.
    function openLink(link) {
        console.log("open " + link);
        if (/^https?:\/\//i.test(link))
            Qt.openUrlExternally(link);
        else
            console.log("not opened, only http and https links are: " + link);
    }

    ListModel {
        id: projectsModel
        Component.onCompleted: {
            var entries = qmlBridge.projects;
            for (var i = 0; i < entries.length; ++i)
                append(entries[i]);
        }
    }

    Component {
        id: projectDelegate
        Item {
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                id: tile
                objectName: "tile_" + projectId
                width: parent.width * 0.9
                height: parent.height * 0.9
                border.color: col_lightGray
                border.width: 3
                radius: 5

                Timer {
                    id: hoverTimer
                    interval: 500
                    repeat: false
                    onTriggered: root.infoText = apply_styles(description)
                                 + addFileSizeParagraph(projectSize, projectSizeInflated)
                }

                ColumnLayout {
                    anchors.fill: parent
                    Image {
                        source: thumbnail
                        Layout.alignment: Qt.AlignHCenter
                        fillMode: Image.PreserveAspectFit
                        mipmap: true
                        smooth: true
                        Layout.preferredHeight: 0.8 * tile.height * imageContentRatioPreview
                        Layout.preferredWidth: grid.cellWidth - contentMargin
                        Rectangle {
                            anchors.fill: parent
                            visible: debugOutlines
                            color: "#8000FF00"
                            border.color: "red"
                        }
                    }
                    Text {
                        text: name
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignBottom
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 0.9 * grid.cellWidth - contentMargin
                        Layout.preferredHeight: 0.8 * tile.height * (1 - imageContentRatioPreview)
                        Rectangle {
                            anchors.fill: parent
                            visible: debugOutlines
                            color: "#8000FF00"
                            border.color: "red"
                        }
                    }
                }

                Rectangle {
                    objectName: "veil"
                    anchors.fill: parent
                    color: "#AAFFFFFF"
                    radius: 5
                    visible: !qmlBridge.acceptNewDownloads
                }

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -10
                    hoverEnabled: true
                    enabled: qmlBridge.acceptNewDownloads
                    cursorShape: qmlBridge.acceptNewDownloads ? cursor_clickme : Qt.BusyCursor
                    onEntered: {
                        tile.border.color = col_pendrovaRed;
                        hoverTimer.start();
                    }
                    onExited: {
                        tile.border.color = col_lightGray;
                        hoverTimer.stop();
                    }
                    onClicked: {
                        tile.border.color = col_lightGray;
                        console.log("loading sample project " + projectId);
                        if (projectType === "start")
                            qmlBridge.dismissSampleProjectLoader();
                        else
                            qmlBridge.loadSampleProject(projectId, projectURL, projectURLacc, projectURLrefdata,
                                                        projectSize, projectSizeInflated, projectType);
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle { Layout.fillWidth: true; height: 2; color: col_pendrovaRed }
        Rectangle { Layout.fillWidth: true; Layout.topMargin: 2; height: 2; color: col_pendrovaRed }
        Text {
            text: mainHeader
            font.pointSize: 11
            Layout.leftMargin: contentMargin
            Layout.topMargin: 6
            Layout.bottomMargin: 6
        }
        Rectangle { Layout.fillWidth: true; height: 2; color: col_pendrovaRed }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            TextArea {
                id: description
                objectName: "description"
                property string hoveredLink: ""
                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.minimumWidth: 200
                Layout.leftMargin: contentMargin
                Layout.rightMargin: contentMargin
                Layout.topMargin: contentMargin
                Layout.bottomMargin: contentMargin
                readOnly: true
                textFormat: TextEdit.RichText
                textMargin: 20
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                clip: true
                antialiasing: true
                text: root.infoText
                onLinkActivated: openLink(link)
                onLinkHovered: hoveredLink = link
                Rectangle {
                    anchors.fill: parent
                    visible: debugOutlines
                    color: "#8000FF00"
                    border.color: "red"
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: description.hoveredLink.length > 0 ? cursor_clickme : Qt.ArrowCursor
                }
            }

            ScrollView {
                frameVisible: false
                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.minimumWidth: 200
                Layout.leftMargin: contentMargin
                Layout.rightMargin: contentMargin
                Layout.topMargin: contentMargin
                Layout.bottomMargin: contentMargin
                GridView {
                    id: grid
                    objectName: "grid"
                    cellWidth: previewSize
                    cellHeight: previewSize
                    model: projectsModel
                    delegate: projectDelegate
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CheckBox {
                id: showOnStartupBox
                objectName: "showOnStartup"
                text: qsTr("show on startup")
                Layout.rightMargin: contentMargin
                checked: qmlBridge.showOnStartup
                onClicked: {
                    qmlBridge.showOnStartup = !qmlBridge.showOnStartup;
                    checked = Qt.binding(function() { return qmlBridge.showOnStartup; });
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 2; color: col_pendrovaRed }

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "statusText"
                text: "Status: " + qmlBridge.status.infoText
                // Statuses carry ids and addresses from the list: never read as markup.
                textFormat: Text.PlainText
                color: col_lightGray
                font.pointSize: 8
                Layout.leftMargin: contentMargin
                Layout.fillWidth: true
            }
            Text {
                id: openMain
                objectName: "openMainWindow"
                text: "Open Pendrova main window"
                color: openMainArea.containsMouse ? col_pendrovaRed : col_contrastText
                Layout.rightMargin: contentMargin
                MouseArea {
                    id: openMainArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: cursor_clickme
                    onClicked: qmlBridge.dismissSampleProjectLoader()
                }
            }
        }

        // While a request runs, Cancel is there from its start, also before the first byte.
        RowLayout {
            objectName: "progressRow"
            visible: !qmlBridge.acceptNewDownloads
                     || (qmlBridge.status.progress > 0 && qmlBridge.status.progress < 100)
            Layout.leftMargin: contentMargin
            ProgressBar {
                objectName: "progressBar"
                visible: qmlBridge.status.progress > 0 && qmlBridge.status.progress < 100
                minimumValue: 0
                maximumValue: 100
                value: qmlBridge.status.progress
            }
            Button {
                objectName: "cancel"
                text: "Cancel"
                onClicked: qmlBridge.cancelRequest = true
            }
        }

        Rectangle { Layout.fillWidth: true; height: 2; color: col_pendrovaRed }
    }
}
