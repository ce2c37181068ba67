object Form1: TForm1
  Left = 214
  Top = 122
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Зорвелла '
  ClientHeight = 485
  ClientWidth = 409
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Icon = ':/zorvella.xpm'
  OldCreateOrder = False
  Position = poDesktopCenter
  OnClose = FormClose
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 16
    Top = 456
    Width = 96
    Height = 13
    Caption = 'Катализация (0-24)'
  end
  object Image1: TImage
    Left = 4
    Top = 4
    Width = 400
    Height = 400
    Stretch = True
    OnDblClick = Image1DblClick
  end
  object Edit1: TEdit
    Left = 116
    Top = 452
    Width = 25
    Height = 21
    TabOrder = 0
    Text = '1'
  end
  object Button1: TButton
    Left = 309
    Top = 422
    Width = 75
    Height = 25
    Caption = 'Start'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 1
    OnClick = Button1Click
  end
  object CheckBox1: TCheckBox
    Left = 20
    Top = 416
    Width = 101
    Height = 17
    Caption = '24 связный КА'
    TabOrder = 2
    OnClick = CheckBox1Click
  end
end
